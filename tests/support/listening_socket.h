#pragma once

#include <cstdint>
#include <string>

#include "os/socket.h"

namespace test_support {

// A socket listening on `ip` and a port that the system picks (or `port`), with room for `backlog`
// connections that wait to be accepted, made by the os calls as the listener makes its own;
// InvalidSocket when any step failed. The one way the tests listen, on every system.
os::SocketHandle ListeningSocket(const std::string& ip, std::uint16_t port = 0, int backlog = 15);

// The port a socket is bound to; 0 when it has none.
std::uint16_t LocalPortOf(os::SocketHandle socket);

}  // namespace test_support
