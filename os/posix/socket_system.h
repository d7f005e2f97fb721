#pragma once

// This system's socket headers, for the socket code that os/ shares between systems.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace os::system {

inline constexpr int InvalidArgumentError = EINVAL;

}  // namespace os::system
