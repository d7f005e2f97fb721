#include "tests/support/listening_socket.h"

namespace test_support {

os::SocketHandle ListeningSocket(const std::string& ip, std::uint16_t port, int backlog) {
  const os::Result<os::SocketAddress> address = os::SocketAddressOf(ip, port);
  if (!address) return os::InvalidSocket;
  const os::Result<os::SocketHandle> socket = os::OpenListeningSocket(*address);
  if (!socket) return os::InvalidSocket;
  if (os::Bind(*socket, *address).Failed() || os::Listen(*socket, backlog).Failed()) {
    os::Close(*socket);
    return os::InvalidSocket;
  }
  return *socket;
}

std::uint16_t LocalPortOf(os::SocketHandle socket) {
  const os::Result<os::Endpoint> local = os::LocalEndpoint(socket);
  return local ? local->port : 0;
}

}  // namespace test_support
