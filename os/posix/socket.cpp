#include "os/socket.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "os/posix/accept_pending.h"
#include "os/socket_address_access.h"

namespace os {

namespace {

int Fd(SocketHandle handle) {
  return static_cast<int>(handle);
}

Error LastError() {
  return Error(errno);
}

// Both options matter: address reuse lets a restart bind while the last run's connections linger
// in TIME_WAIT (on Linux it never lets two sockets listen on one port; SO_REUSEPORT would, and is
// never set), and an IPv6-only socket lets the IPv4 socket hold the same port beside it.
Error SetListeningOptions(int fd, int family) {
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return LastError();
  if (family == AF_INET6 && setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) {
    return LastError();
  }
  return Error();
}

// poll() takes its wait as an int count of milliseconds.
int PollWaitMs(std::chrono::milliseconds wait) {
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, INT_MAX));
}

// Whether a connection came (or the socket was shut down, which poll() reports at once as a
// hang-up) within `wait`; a signal that interrupts the wait does not make it longer.
Result<bool> WaitForConnection(int fd, std::chrono::milliseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  pollfd entry{fd, POLLIN, 0};
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const int ready = poll(&entry, 1, PollWaitMs(left));
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return LastError();
  }
}

}  // namespace

Error StartSocketLibrary() {
  return Error();
}

bool Ipv6Available() {
  const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

Result<SocketHandle> OpenListeningSocket(const SocketAddress& address) {
  const int family = FamilyOf(address);
  // Non-blocking, so that a connection that goes between Accept's wait and its accept4() costs
  // no wait of its own.
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return LastError();
  if (const Error error = SetListeningOptions(fd, family); error.Failed()) {
    close(fd);
    return error;
  }
  return SocketHandle{fd};
}

Error Bind(SocketHandle handle, const SocketAddress& address) {
  return bind(Fd(handle), AsSockaddr(address), address.length) == 0 ? Error() : LastError();
}

Error Listen(SocketHandle handle, int backlog) {
  return listen(Fd(handle), backlog) == 0 ? Error() : LastError();
}

Result<Endpoint> LocalEndpoint(SocketHandle handle) {
  SocketAddress address;
  socklen_t length = sizeof address.bytes;
  if (getsockname(Fd(handle), reinterpret_cast<sockaddr*>(address.bytes), &length) != 0) {
    return LastError();
  }
  address.length = length;
  return EndpointOf(address);
}

// The wait comes first: an idle listener, the usual case, then makes two calls, where trying the
// accept first would make three.
Result<AcceptedConnection> Accept(SocketHandle listening_handle, std::chrono::milliseconds wait) {
  const Result<bool> ready = WaitForConnection(Fd(listening_handle), wait);
  if (!ready) return ready.Failure();
  if (!*ready) return Error(ETIMEDOUT);
  return AcceptPending(Fd(listening_handle));
}

bool IsResourceShortage(Error error) {
  const int code = error.Code();
  return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
}

bool IsDescriptorLimit(Error error) {
  return error.Code() == EMFILE;
}

Result<bool> WaitReadable(SocketHandle handle, int timeout_ms) {
  pollfd entry{Fd(handle), POLLIN, 0};
  for (;;) {
    const int ready = poll(&entry, 1, timeout_ms);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return LastError();
  }
}

Result<std::size_t> Receive(SocketHandle handle, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t received = recv(Fd(handle), buffer, size, 0);
    if (received >= 0) return static_cast<std::size_t>(received);
    if (errno != EINTR) return LastError();
  }
}

Result<std::size_t> UnreadBytes(SocketHandle handle) {
  int unread = 0;
  if (ioctl(Fd(handle), FIONREAD, &unread) != 0) return LastError();
  return static_cast<std::size_t>(unread);
}

Result<std::size_t> SendSome(SocketHandle handle, std::string_view first, std::string_view second,
                             int wait_ms) {
  iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                    {const_cast<char*>(second.data()), second.size()}};
  msghdr message{};
  message.msg_iov = first.empty() ? parts + 1 : parts;
  message.msg_iovlen = first.empty() || second.empty() ? 1 : 2;
  // One wait at most: after it, a send that still finds no room reports that nothing went.
  bool waited = false;
  for (;;) {
    const ssize_t sent = sendmsg(Fd(handle), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return static_cast<std::size_t>(sent);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return LastError();
    if (waited) return std::size_t{0};
    pollfd entry{Fd(handle), POLLOUT, 0};
    if (poll(&entry, 1, wait_ms) < 0 && errno != EINTR) return LastError();
    waited = true;
  }
}

void ShutdownSending(SocketHandle handle) {
  shutdown(Fd(handle), SHUT_WR);
}
void ShutdownBoth(SocketHandle handle) {
  shutdown(Fd(handle), SHUT_RDWR);
}
void Close(SocketHandle handle) {
  close(Fd(handle));
}

}  // namespace os
