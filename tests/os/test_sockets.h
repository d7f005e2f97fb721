#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "os/socket.h"

namespace os_test {

// A socket that is closed when it goes out of scope.
class OwnedSocket {
 public:
  OwnedSocket() = default;
  explicit OwnedSocket(os::SocketHandle handle) : handle_(handle) {}
  ~OwnedSocket() {
    if (handle_ != os::InvalidSocket) os::Close(handle_);
  }
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;

  os::SocketHandle Get() const { return handle_; }
  os::SocketHandle Release() { return std::exchange(handle_, os::InvalidSocket); }

 private:
  os::SocketHandle handle_ = os::InvalidSocket;
};

// A socket listening on `ip` and a port that the system picks (or `port`); InvalidSocket when any
// step failed.
inline os::SocketHandle Listening(const std::string& ip, std::uint16_t port = 0) {
  const os::Result<os::SocketAddress> address = os::SocketAddressOf(ip, port);
  if (!address) return os::InvalidSocket;
  const os::Result<os::SocketHandle> socket = os::OpenListeningSocket(*address);
  if (!socket) return os::InvalidSocket;
  if (os::Bind(*socket, *address).Failed() || os::Listen(*socket, 15).Failed()) {
    os::Close(*socket);
    return os::InvalidSocket;
  }
  return *socket;
}

}  // namespace os_test
