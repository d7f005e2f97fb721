#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// Thin calls on TCP sockets. Each failing call returns the system's error code (an errno value);
// 0 means success. Sockets are plain descriptors, opened close-on-exec.

// The raw address of a peer, kept as the system gave it until someone asks for it as text.
struct SocketAddress {
  alignas(8) unsigned char bytes[28] = {};  // room for the largest (IPv6) address
  unsigned length = 0;
};

// Whether the system can make IPv6 sockets.
bool Ipv6Available();

// A listening socket for `ip` ("0.0.0.0", "::", "127.0.0.1", ...) and `port`: address reuse
// on, IPv6-only for an IPv6 address, non-blocking, bound. The descriptor is stored in `fd`.
// `bind_failed` tells a bind failure (and an address that does not parse) from the others.
int OpenBoundSocket(std::string_view ip, std::uint16_t port, int& fd, bool& bind_failed);
int Listen(int fd, int backlog);

// The address and port a socket is bound to.
int LocalAddress(int fd, std::string& ip, std::uint16_t& port);
void AddressText(const SocketAddress& address, std::string& ip, std::uint16_t& port);

// Accepts one waiting connection.
int Accept(int listening_fd, int& fd, SocketAddress& peer);
// Whether an accept failure only says that no connection is waiting.
bool IsNothingWaiting(int error);
// Whether an accept failure says the process or the system is out of a resource.
bool IsResourceShortage(int error);

// Waits until `fd` is readable (or hung up); `timeout_ms` < 0 waits without limit. Returns true
// when readable, false on time-out or failure.
bool WaitReadable(int fd, int timeout_ms);

// Up to `size` bytes; 0 at the end of input or on failure.
std::size_t Receive(int fd, char* buffer, std::size_t size);

// Sends all of `first` then all of `second` in as few calls as it can, never raising SIGPIPE.
// False when sending failed.
bool SendAll(int fd, std::string_view first, std::string_view second = {});

// Sleeps the calling thread.
void Pause(int milliseconds);

void ShutdownSending(int fd);
void ShutdownBoth(int fd);
void Close(int fd);

}  // namespace os
