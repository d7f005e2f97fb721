#include "app/main_window/listener_component.h"

namespace app {

std::unique_ptr<http::TIdHTTPServer> ReadIdHTTPServer1(
    http::TIdHTTPCommandEvent on_command_get, http::TIdRequestServedEvent on_request_served) {
  auto server = std::make_unique<http::TIdHTTPServer>();
  server->BeginLoading();
  server->SetOnCommandGet(std::move(on_command_get));
  server->SetOnRequestServed(std::move(on_request_served));
  server->SetActive(true);
  return server;
}

}  // namespace app
