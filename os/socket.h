#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/error.h"

namespace os {

// Thin calls on TCP sockets, which are plain descriptors, opened close-on-exec. Shutting down
// and closing report nothing: a caller could do nothing about their failure.

// An address and port as the system takes them, kept raw until someone asks for them as text.
struct SocketAddress {
  alignas(8) unsigned char bytes[28] = {};  // room for the largest (IPv6) address
  unsigned length = 0;
};

// An address as text ("0.0.0.0", "::1", ...) and its port.
struct Endpoint {
  std::string ip;
  std::uint16_t port = 0;
};

// Whether the system can make IPv6 sockets.
bool Ipv6Available();

// The address that `ip` spells, with `port`; fails with EINVAL for text that spells none.
Result<SocketAddress> SocketAddressOf(std::string_view ip, std::uint16_t port);
Endpoint EndpointOf(const SocketAddress& address);

// A non-blocking TCP socket of the address's family, ready to be bound: address reuse on, and
// IPv6-only for an IPv6 address.
Result<int> OpenListeningSocket(const SocketAddress& address);
Error Bind(int fd, const SocketAddress& address);
Error Listen(int fd, int backlog);

// The address and port a socket is bound to.
Result<Endpoint> LocalEndpoint(int fd);

struct AcceptedConnection {
  int fd = -1;
  SocketAddress peer;
};

// Accepts one waiting connection.
Result<AcceptedConnection> Accept(int listening_fd);
// Whether a failure says the process or the system is out of a resource.
bool IsResourceShortage(Error error);

// Waits until `fd` is readable (or hung up): true when it is, false on time-out. `timeout_ms` < 0
// waits without limit.
Result<bool> WaitReadable(int fd, int timeout_ms);

// Up to `size` bytes; 0 at the end of input.
Result<std::size_t> Receive(int fd, char* buffer, std::size_t size);

// Sends all of `first` then all of `second` in as few calls as it can, never raising SIGPIPE.
Error SendAll(int fd, std::string_view first, std::string_view second = {});

void ShutdownSending(int fd);
void ShutdownBoth(int fd);
void Close(int fd);

}  // namespace os
