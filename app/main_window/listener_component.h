#pragma once

#include <memory>

#include "http/id_http_server.h"

namespace app {

// IdHTTPServer1 as the main window's stored description makes it on every system: the program's
// listener settings, `on_command_get` as its handler, and Active true, only recorded while the
// window loads, so that listening starts at the component's loaded step.
std::unique_ptr<http::TIdHTTPServer> ReadIdHTTPServer1(http::TIdHTTPCommandEvent on_command_get);

}  // namespace app
