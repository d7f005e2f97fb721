#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace http {

// One answered request, as the server tells of it once the answer has been sent or its sending
// has failed. The views hold only for the call.
struct ServedRequest {
  std::string_view peer_ip;
  std::string_view method;  // as received; empty when the request line was refused unread
  std::string_view target;  // as received (bytes >= 128 read as "?"); empty likewise
  std::int32_t status = 0;
  std::size_t body_bytes = 0;  // of the answer's body; none for HEAD and for bare answers
  bool sent = false;           // whether the client was given the whole answer
};

// Called on the connection's own thread, by many connections at once; it must not throw.
using TIdRequestServedEvent = std::function<void(const ServedRequest&)>;

}  // namespace http
