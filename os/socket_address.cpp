// The address calls of os/socket.h, alike on every system.
#include "os/socket_address_access.h"

namespace os {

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
  char text[INET6_ADDRSTRLEN] = {};
  Endpoint endpoint;
  if (FamilyOf(address) == AF_INET) {
    const auto* v4 = AsInet<sockaddr_in>(address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    endpoint.port = ntohs(v4->sin_port);
  } else if (FamilyOf(address) == AF_INET6) {
    const auto* v6 = AsInet<sockaddr_in6>(address);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    endpoint.port = ntohs(v6->sin6_port);
  }
  endpoint.ip = text;
  return endpoint;
}

}  // namespace os
