/*
 * Occupies a TCP port by binding and listening without ever accepting. A failure at any step
 * leaves fd_ at -1 and port_ at 0, so callers must ask Holding().
 */
#include "tests/support/port_holder.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/socket_address.h"

namespace test_support {

PortHolder::PortHolder() : PortHolder("127.0.0.1", 0) {}

PortHolder::PortHolder(const std::string& ip, std::uint16_t port) {
  std::optional<SocketAddress> address = SocketAddressOf(ip, port);
  if (!address) return;
  fd_ = socket(address->Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  // Connections of earlier tests may linger in TIME_WAIT on the port; a listener still blocks.
  const int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // getsockname() overwrites the address with the bound one. That is how a requested port 0 turns
  // into the port the system picked, which is read from it below.
  if (bind(fd_, address->Pointer(), address->length) != 0 || listen(fd_, 4) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address->storage), &address->length) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(address->Family() == AF_INET
                    ? reinterpret_cast<const sockaddr_in*>(&address->storage)->sin_port
                    : reinterpret_cast<const sockaddr_in6*>(&address->storage)->sin6_port);
}

PortHolder::~PortHolder() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace test_support
