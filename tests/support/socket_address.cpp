/*
 * Turns an address text and a port into the socket structure that bind() and connect() need.
 */
#include "tests/support/socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace test_support {

std::optional<SocketAddress> SocketAddressOf(const std::string& ip, std::uint16_t port) {
  SocketAddress address;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
  // IPv4 is tried first, then IPv6; length becomes the size of the family's own structure, not of
  // the whole storage.
  if (inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    address.length = sizeof *v4;
  } else if (inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    address.length = sizeof *v6;
  } else {
    return std::nullopt;
  }
  return address;
}

}  // namespace test_support
