// The address calls of os/socket.h, alike on every system.
#include <cstring>

#include "os/socket_address_access.h"

namespace os {

namespace {

// Dotted decimal written directly: the library's formatted printing costs more than all the
// rest of turning a peer's address into text.
std::string DottedDecimal(const in_addr& address) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text += '.';
    const unsigned value = bytes[i];
    if (value >= 100) text += static_cast<char>('0' + value / 100);
    if (value >= 10) text += static_cast<char>('0' + value / 10 % 10);
    text += static_cast<char>('0' + value % 10);
  }
  return text;
}

std::uint64_t FirstBits(const unsigned char* bytes, unsigned bits) {
  std::uint64_t number = 0;
  for (unsigned i = 0; i < 8; ++i) number = number << 8 | bytes[i];
  return bits == 0 ? 0 : number >> (64 - bits);
}

}  // namespace

AddressPrefix PrefixOf(const SocketAddress& address, unsigned ipv4_bits, unsigned ipv6_bits) {
  unsigned char bytes[8] = {};
  if (FamilyOf(address) == AF_INET) {
    std::memcpy(bytes, &AsInet<sockaddr_in>(address)->sin_addr, 4);
    return {false, FirstBits(bytes, ipv4_bits)};
  }
  if (FamilyOf(address) != AF_INET6) return {};
  const auto* v6 =
      reinterpret_cast<const unsigned char*>(&AsInet<sockaddr_in6>(address)->sin6_addr);
  constexpr unsigned char MappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(v6, MappedPrefix, sizeof MappedPrefix) == 0) {
    std::memcpy(bytes, v6 + 12, 4);
    return {false, FirstBits(bytes, ipv4_bits)};
  }
  std::memcpy(bytes, v6, 8);
  return {true, FirstBits(bytes, ipv6_bits)};
}

Result<SocketAddress> SocketAddressOf(std::string_view ip, std::uint16_t port) {
  const std::string text(ip);
  SocketAddress address;
  auto* v4 = AsInet<sockaddr_in>(address);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    address.length = sizeof(sockaddr_in);
    return address;
  }
  auto* v6 = AsInet<sockaddr_in6>(address);
  if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    address.length = sizeof(sockaddr_in6);
    return address;
  }
  return Error(system::InvalidArgumentError);
}

Endpoint EndpointOf(const SocketAddress& address) {
  Endpoint endpoint;
  if (FamilyOf(address) == AF_INET) {
    const auto* v4 = AsInet<sockaddr_in>(address);
    endpoint.ip = DottedDecimal(v4->sin_addr);
    endpoint.port = ntohs(v4->sin_port);
  } else if (FamilyOf(address) == AF_INET6) {
    const auto* v6 = AsInet<sockaddr_in6>(address);
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    endpoint.ip = text;
    endpoint.port = ntohs(v6->sin6_port);
  }
  return endpoint;
}

}  // namespace os
