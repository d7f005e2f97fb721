#include "tests/support/challenge_listener.h"

#include <stdexcept>

#include "responder/challenge_handler.h"

namespace test_support {

std::uint16_t StartChallengeListenerOnLoopback(http::TIdHTTPServer& server) {
  server.Settings().DefaultPort = 0;
  server.Settings().Bindings = {{"127.0.0.1", 0}};
  server.SetOnCommandGet([](http::TIdContext& context, http::TIdHTTPRequestInfo& request,
                            http::TIdHTTPResponseInfo& response) {
    responder::HandleChallengeRequest(context, request, response);
  });
  server.SetActive(true);
  const std::vector<http::Binding> addresses = server.ListeningAddresses();
  if (addresses.size() != 1) throw std::runtime_error("not listening on one loopback address");
  return addresses.front().Port;
}

}  // namespace test_support
