#pragma once

#include <cstdint>

#include "http/id_http_server.h"

namespace test_support {

// Starts `server` as the program runs it, its own settings and the challenge handler, but on
// 127.0.0.1 and a free port; returns that port. Throws when it cannot start.
std::uint16_t StartChallengeListenerOnLoopback(http::TIdHTTPServer& server);

}  // namespace test_support
