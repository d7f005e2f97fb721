#pragma once

#include <cstdint>

#include "http/id_http_server.h"

namespace responder {

// HTTP-01 challenges always arrive on port 80 (RFC 8555, section 8.3).
constexpr std::uint16_t ListenerPort = 80;
// Backlog of each listening socket, in connections.
constexpr int ListenQueueConnections = 15;
// A request with more header lines is closed without an answer.
constexpr int MaxHeaderLines = 1024;

// The listener's fixed settings, set explicitly whatever the component's defaults: port 80 on
// all IPv4 addresses and, where the system offers IPv6, on all IPv6 addresses (no explicit
// bindings), backlog 15, at most 1024 header lines.
void ApplyListenerSettings(http::TIdHTTPServer& server);

}  // namespace responder
