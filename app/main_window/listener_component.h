#pragma once

#include <memory>

#include "http/id_http_server.h"

namespace app {

// IdHTTPServer1 as the main window's stored description makes it on every system: the
// component's settings as they are (their defaults are the program's: port 80 on every address,
// a backlog of 15, 1,024 header lines), `on_command_get` as its handler, and Active true, only
// recorded while the window loads, so that listening starts at the component's loaded step.
// `on_request_served`, when given, is told of every answer.
std::unique_ptr<http::TIdHTTPServer> ReadIdHTTPServer1(
    http::TIdHTTPCommandEvent on_command_get, http::TIdRequestServedEvent on_request_served = {});

}  // namespace app
