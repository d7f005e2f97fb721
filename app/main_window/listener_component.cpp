#include "app/main_window/listener_component.h"

namespace app {

std::unique_ptr<http::TIdHTTPServer> ReadIdHTTPServer1(http::TIdHTTPCommandEvent on_command_get) {
  auto server = std::make_unique<http::TIdHTTPServer>();
  server->BeginLoading();
  server->SetOnCommandGet(std::move(on_command_get));
  server->SetActive(true);
  return server;
}

}  // namespace app
