#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/error.h"

namespace os {

// Thin calls on TCP sockets, never inherited by child processes. Shutting down and closing report
// nothing: a caller could do nothing about their failure.

// A socket as the system names it: a descriptor or a handle, whichever the system uses.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle InvalidSocket = -1;

// Makes the system's socket library ready; once per process is enough, and more calls do nothing.
// Call it before any other call here.
Error StartSocketLibrary();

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

// The address that `ip` spells, with `port`; fails for text that spells none.
Result<SocketAddress> SocketAddressOf(std::string_view ip, std::uint16_t port);
Endpoint EndpointOf(const SocketAddress& address);

// The first bits of an address: its network, when as many bits as its network's prefix are kept.
// An IPv4 address mapped into IPv6 counts as the IPv4 address.
struct AddressPrefix {
  bool ipv6 = false;
  std::uint64_t bits = 0;  // the kept bits, as a number
  bool operator==(const AddressPrefix&) const = default;
};
// `ipv4_bits` up to 32 and `ipv6_bits` up to 64 are kept.
AddressPrefix PrefixOf(const SocketAddress& address, unsigned ipv4_bits, unsigned ipv6_bits);

// A TCP socket of the address's family, ready to be bound: IPv6-only for an IPv6 address, and
// with the system's safe form of address reuse (see the implementation). It never blocks: only
// Accept() waits on it, or an os::Acceptor, which may give it the blocking mode of the
// connections it hands over and then makes only calls on it that do not wait.
Result<SocketHandle> OpenListeningSocket(const SocketAddress& address);
Error Bind(SocketHandle socket, const SocketAddress& address);
// Starts listening, with room for `backlog` connections that wait to be accepted.
Error Listen(SocketHandle socket, int backlog);

// The address and port a socket is bound to.
Result<Endpoint> LocalEndpoint(SocketHandle socket);

struct AcceptedConnection {
  SocketHandle socket = InvalidSocket;
  SocketAddress peer;
};

// Waits up to `wait` for a connection (not at all when `wait` is zero or less), then accepts it.
// Fails when none came in that time (with the system's time-out error: ETIMEDOUT, WSAETIMEDOUT),
// when one went before it was taken, and when the socket was shut down; a caller that wants the
// next connection calls again. The accepted socket blocks and has no time-out of its own,
// whatever the wait was.
Result<AcceptedConnection> Accept(SocketHandle listening_socket, std::chrono::milliseconds wait);
// Whether a failure says the process or the system is out of a resource.
bool IsResourceShortage(Error error);
// Whether a shortage is of the descriptors (or handles) that the process may hold: a limit that
// lasts, unlike a shortage of memory.
bool IsDescriptorLimit(Error error);

// Waits until the socket is readable (or hung up): true when it is, false on time-out.
// `timeout_ms` < 0 waits without limit.
Result<bool> WaitReadable(SocketHandle socket, int timeout_ms);

// Up to `size` bytes, waiting without limit for the first; 0 at the end of input.
Result<std::size_t> Receive(SocketHandle socket, char* buffer, std::size_t size);

// Bytes that have arrived on the socket and are not read yet.
Result<std::size_t> UnreadBytes(SocketHandle socket);

// Bytes sent on the socket that its peer has not acknowledged yet; where the system cannot tell,
// the call fails. A count that falls tells that the peer takes bytes, even while the socket has
// too little room to take more.
Result<std::size_t> UnacknowledgedBytes(SocketHandle socket);

// Sends all of `first` then all of `second` in as few calls as it can, never raising SIGPIPE.
Error SendAll(SocketHandle socket, std::string_view first, std::string_view second = {});

// Sends as much of `first`, then `second`, as the socket takes, never raising SIGPIPE. When it
// takes nothing at once, waits for room up to `wait_ms` (< 0: without limit; a system may wait
// less): 0 bytes then mean that the peer took nothing in that time.
Result<std::size_t> SendSome(SocketHandle socket, std::string_view first, std::string_view second,
                             int wait_ms);
// Drops `sent` bytes from the front of `first`, then of `second`, as SendSome sent them.
void DropSent(std::size_t sent, std::string_view& first, std::string_view& second);

void ShutdownSending(SocketHandle socket);
void ShutdownBoth(SocketHandle socket);
void Close(SocketHandle socket);

}  // namespace os
