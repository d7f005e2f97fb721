#pragma once

#include <utility>

#include "os/socket.h"

namespace test_support {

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
  OwnedSocket(OwnedSocket&& other) noexcept : handle_(other.Release()) {}
  OwnedSocket& operator=(OwnedSocket&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }

  os::SocketHandle Get() const { return handle_; }
  os::SocketHandle Release() { return std::exchange(handle_, os::InvalidSocket); }

 private:
  os::SocketHandle handle_ = os::InvalidSocket;
};

}  // namespace test_support
