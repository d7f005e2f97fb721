#include "os/socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

namespace os {

namespace {

int LastError() {
  return errno;
}

bool ParseAddress(std::string_view ip, std::uint16_t port, sockaddr_storage& address,
                  socklen_t& length) {
  const std::string text(ip);
  std::memset(&address, 0, sizeof address);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

void TextOf(const sockaddr* address, std::string& ip, std::uint16_t& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  } else {
    port = 0;
  }
  ip = text;
}

}  // namespace

bool Ipv6Available() {
  const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int OpenBoundSocket(std::string_view ip, std::uint16_t port, int& fd, bool& bind_failed) {
  fd = -1;
  bind_failed = false;
  sockaddr_storage address;
  socklen_t length = 0;
  if (!ParseAddress(ip, port, address, length)) {
    bind_failed = true;
    return EINVAL;
  }
  const int family = address.ss_family;
  const int opened = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (opened < 0) return LastError();
  // Address reuse lets a restart bind while the last run's connections linger in TIME_WAIT; on
  // Linux it never lets two sockets listen on one port (SO_REUSEPORT would, and is never set).
  const int on = 1;
  int error = 0;
  if (setsockopt(opened, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) error = LastError();
  // The IPv6 socket takes IPv6 only, so that it and the IPv4 socket hold the port side by side.
  if (error == 0 && family == AF_INET6 &&
      setsockopt(opened, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) {
    error = LastError();
  }
  if (error == 0 && bind(opened, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    error = LastError();
    bind_failed = true;
  }
  if (error != 0) {
    close(opened);
    return error;
  }
  fd = opened;
  return 0;
}

int Listen(int fd, int backlog) {
  return listen(fd, backlog) == 0 ? 0 : LastError();
}

int LocalAddress(int fd, std::string& ip, std::uint16_t& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return LastError();
  TextOf(reinterpret_cast<const sockaddr*>(&address), ip, port);
  return 0;
}

void AddressText(const SocketAddress& address, std::string& ip, std::uint16_t& port) {
  TextOf(reinterpret_cast<const sockaddr*>(address.bytes), ip, port);
}

int Accept(int listening_fd, int& fd, SocketAddress& peer) {
  static_assert(sizeof peer.bytes >= sizeof(sockaddr_in6));
  socklen_t length = sizeof peer.bytes;
  fd = accept4(listening_fd, reinterpret_cast<sockaddr*>(peer.bytes), &length, SOCK_CLOEXEC);
  if (fd < 0) return LastError();
  peer.length = length;
  return 0;
}

bool IsNothingWaiting(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

void Pause(int milliseconds) {
  poll(nullptr, 0, milliseconds);
}

bool IsResourceShortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

bool WaitReadable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  for (;;) {
    const int ready = poll(&entry, 1, timeout_ms);
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

std::size_t Receive(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t received = recv(fd, buffer, size, 0);
    if (received >= 0) return static_cast<std::size_t>(received);
    if (errno != EINTR) return 0;
  }
}

bool SendAll(int fd, std::string_view first, std::string_view second) {
  iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                    {const_cast<char*>(second.data()), second.size()}};
  iovec* part = parts;
  int count = second.empty() ? 1 : 2;
  while (count > 0) {
    if (part->iov_len == 0) {
      ++part;
      --count;
      continue;
    }
    msghdr message{};
    message.msg_iov = part;
    message.msg_iovlen = static_cast<std::size_t>(count);
    const ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto left = static_cast<std::size_t>(sent);
    while (count > 0 && left >= part->iov_len) {
      left -= part->iov_len;
      ++part;
      --count;
    }
    if (count > 0) {
      part->iov_base = static_cast<char*>(part->iov_base) + left;
      part->iov_len -= left;
    }
  }
  return true;
}

void ShutdownSending(int fd) {
  shutdown(fd, SHUT_WR);
}
void ShutdownBoth(int fd) {
  shutdown(fd, SHUT_RDWR);
}
void Close(int fd) {
  close(fd);
}

}  // namespace os
