/*
 * Socket helpers for the tests on POSIX: one opens a client connection, the other reads back a
 * socket's receive time-out.
 */
#include "tests/os/socket_probes.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace test_support {

// The family comes from the built address, so IPv4 and IPv6 take the same path. The caller owns
// the returned socket.
os::SocketHandle Connected(const os::Endpoint& to) {
  const os::Result<os::SocketAddress> address = os::SocketAddressOf(to.ip, to.port);
  if (!address) return os::InvalidSocket;
  const int family = reinterpret_cast<const sockaddr*>(address->bytes)->sa_family;
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return os::InvalidSocket;
  if (connect(fd, reinterpret_cast<const sockaddr*>(address->bytes), address->length) != 0) {
    close(fd);
    return os::InvalidSocket;
  }
  return fd;
}

// Failure gives -1, because 0 already means that a receive waits without limit.
std::chrono::milliseconds ReceiveTimeOut(os::SocketHandle socket) {
  timeval time_out{};
  socklen_t size = sizeof time_out;
  if (getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_RCVTIMEO, &time_out, &size) != 0) {
    return std::chrono::milliseconds(-1);
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::seconds(time_out.tv_sec) + std::chrono::microseconds(time_out.tv_usec));
}

}  // namespace test_support
