// The socket calls of os/socket.h that only Linux has; os/posix/socket.cpp holds the others.
#include "os/socket.h"

#include <errno.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "os/posix/accept_pending.h"

namespace os {

Result<AcceptedConnection> AcceptPending(int listening_fd) {
  AcceptedConnection accepted;
  socklen_t length = sizeof accepted.peer.bytes;
  // Linux gives an accepted socket none of the listening socket's file status flags: it blocks.
  const int fd = accept4(listening_fd, reinterpret_cast<sockaddr*>(accepted.peer.bytes), &length,
                         SOCK_CLOEXEC);
  if (fd < 0) return Error(errno);
  accepted.socket = fd;
  accepted.peer.length = length;
  return accepted;
}

Result<std::size_t> UnacknowledgedBytes(SocketHandle handle) {
  int unacknowledged = 0;
  if (ioctl(static_cast<int>(handle), SIOCOUTQ, &unacknowledged) != 0) return Error(errno);
  return static_cast<std::size_t>(unacknowledged);
}

}  // namespace os
