#pragma once

#include "http/id_http_server.h"

namespace responder {

// The listener's fixed settings: port 80 on every address, backlog 15, at most 1024 header lines.
void ApplyListenerSettings(http::TIdHTTPServer& server);

}  // namespace responder
