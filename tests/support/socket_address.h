#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

namespace test_support {

// An IPv4 or IPv6 address with its port, as bind() and connect() take it.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  int Family() const { return storage.ss_family; }
  const sockaddr* Pointer() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Nothing when `ip` is neither an IPv4 nor an IPv6 address ("127.0.0.1", "::1").
std::optional<SocketAddress> SocketAddressOf(const std::string& ip, std::uint16_t port);

}  // namespace test_support
