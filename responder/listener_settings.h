#pragma once

#include "http/id_http_server.h"

namespace responder {

// The program listens with the HTTP server component's defaults (http/server_settings.h), which
// are its own values: port 80 on all IPv4 addresses and, where the system offers IPv6, on all
// IPv6 addresses, with the component's backlog and limits. This puts every setting of `server`
// back to its default, whatever was set before.
void ApplyListenerSettings(http::TIdHTTPServer& server);

}  // namespace responder
