#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

namespace test_support {

// An IPv4 or IPv6 address with its port, as bind() and connect() take it.
struct TSocketAddress {
  sockaddr_storage Storage{};
  socklen_t Length = 0;

  int Family() const { return Storage.ss_family; }
  const sockaddr* Pointer() const { return reinterpret_cast<const sockaddr*>(&Storage); }
};

// Nothing when `ip` is neither an IPv4 nor an IPv6 address ("127.0.0.1", "::1").
std::optional<TSocketAddress> SocketAddress(const std::string& ip, std::uint16_t port);

}  // namespace test_support
