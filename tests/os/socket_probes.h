#pragma once

#include <chrono>

#include "os/socket.h"

namespace test_support {

// What the shared socket cases need from each system's own socket calls, beside those of os/.

// A blocking client socket connected to `to`; InvalidSocket when it could not connect.
os::SocketHandle Connected(const os::Endpoint& to);

// The receive time-out set on a socket (SO_RCVTIMEO): zero when it has none, -1 ms when the
// system cannot say.
std::chrono::milliseconds ReceiveTimeOut(os::SocketHandle socket);

}  // namespace test_support
