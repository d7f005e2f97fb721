#pragma once

// This system's socket headers, for the socket code that os/ shares between systems.
// winsock2.h brings windows.h after itself, as it must come.
#include <winsock2.h>
#include <ws2tcpip.h>

namespace os::system {

inline constexpr int InvalidArgumentError = WSAEINVAL;

}  // namespace os::system
