#pragma once

// Inside os/ only: the raw address as the system's structures, for the socket code of every
// system. "socket_system.h" is the system's own, found through the include path that
// os/CMakeLists.txt gives the library.
#include "os/socket.h"
#include "socket_system.h"

namespace os {

inline const sockaddr* AsSockaddr(const SocketAddress& address) {
  return reinterpret_cast<const sockaddr*>(address.bytes);
}

inline int FamilyOf(const SocketAddress& address) {
  return AsSockaddr(address)->sa_family;
}

template <class Inet>
Inet* AsInet(SocketAddress& address) {
  static_assert(sizeof address.bytes >= sizeof(Inet));
  return reinterpret_cast<Inet*>(address.bytes);
}

template <class Inet>
const Inet* AsInet(const SocketAddress& address) {
  static_assert(sizeof address.bytes >= sizeof(Inet));
  return reinterpret_cast<const Inet*>(address.bytes);
}

}  // namespace os
