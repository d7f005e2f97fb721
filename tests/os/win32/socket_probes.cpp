/*
 * Connects a plain Winsock client and reads back a socket's receive time-out, calling the system
 * directly so that tests can check the os calls from outside.
 */
#include "tests/os/socket_probes.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace test_support {

os::SocketHandle Connected(const os::Endpoint& to) {
  const os::Result<os::SocketAddress> address = os::SocketAddressOf(to.ip, to.port);
  if (!address) return os::InvalidSocket;
  // The family comes from the converted address, so IPv4 and IPv6 both work.
  const SOCKET client =
      socket(reinterpret_cast<const sockaddr*>(address->bytes)->sa_family, SOCK_STREAM, 0);
  if (client == INVALID_SOCKET) return os::InvalidSocket;
  if (connect(client, reinterpret_cast<const sockaddr*>(address->bytes),
              static_cast<int>(address->length)) != 0) {
    closesocket(client);
    return os::InvalidSocket;
  }
  return static_cast<os::SocketHandle>(client);
}

std::chrono::milliseconds ReceiveTimeOut(os::SocketHandle socket) {
  // Windows gives this option as a DWORD of milliseconds, not as a timeval.
  DWORD time_out_ms = 0;
  int size = sizeof time_out_ms;
  if (getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_RCVTIMEO,
                 reinterpret_cast<char*>(&time_out_ms), &size) != 0) {
    return std::chrono::milliseconds(-1);
  }
  return std::chrono::milliseconds(time_out_ms);
}

}  // namespace test_support
