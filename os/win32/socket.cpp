#include "os/socket.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <iterator>
#include <mutex>

#include "os/socket_address_access.h"
#include "os/win32/winsock_calls.h"

namespace os {

namespace {

using winsock::AcceptFailure;
using winsock::LastError;
using winsock::NewSocket;
using winsock::SetBlocking;

SOCKET SocketOf(SocketHandle handle) {
  return static_cast<SOCKET>(handle);
}

SocketHandle HandleOf(SOCKET socket) {
  return static_cast<SocketHandle>(socket);
}
static_assert(static_cast<SocketHandle>(INVALID_SOCKET) == InvalidSocket);

// Address reuse off, the safe way: without SO_REUSEADDR Windows still lets another program bind
// the same port beside ours if that one asks for reuse, and take connections meant for us;
// SO_EXCLUSIVEADDRUSE refuses every other bind to the port. An IPv6-only socket lets the IPv4
// socket hold the same port beside it (Windows' default, but set rather than assumed).
Error SetListeningOptions(SOCKET socket, int family) {
  const BOOL exclusive = TRUE;
  if (setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive) != 0) {
    return LastError();
  }
  const DWORD v6_only = 1;
  if (family == AF_INET6 &&
      setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&v6_only),
                 sizeof v6_only) != 0) {
    return LastError();
  }
  return Error();
}

// What the system reports when it runs out of handles, buffers or memory: Winsock's codes, and
// the system's own for a call that failed beneath Winsock.
constexpr int ShortageErrors[] = {
    WSAEMFILE,                        // no socket handle left
    WSAENOBUFS,                       // no buffer space
    WSA_NOT_ENOUGH_MEMORY,            // ERROR_NOT_ENOUGH_MEMORY
    ERROR_TOO_MANY_OPEN_FILES,        // no handle left
    ERROR_OUTOFMEMORY,                // no storage
    ERROR_NO_SYSTEM_RESOURCES,        // the system's own resources
    ERROR_NONPAGED_SYSTEM_RESOURCES,  // the non-paged pool, where a socket's memory comes from
    ERROR_PAGED_SYSTEM_RESOURCES,
    ERROR_COMMITMENT_LIMIT,  // the paging file is full
    ERROR_NOT_ENOUGH_QUOTA,
};

// WSAPoll takes its wait as an int count of milliseconds.
int PollWaitMs(std::chrono::milliseconds wait) {
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, INT_MAX));
}

}  // namespace

Error StartSocketLibrary() {
  // Started once for the process and never cleaned up: the library goes with the process.
  static std::once_flag once;
  static int error = 0;
  std::call_once(once, [] {
    WSADATA data{};
    error = WSAStartup(MAKEWORD(2, 2), &data);
  });
  return Error(error);
}

bool Ipv6Available() {
  const SOCKET socket = NewSocket(AF_INET6);
  if (socket == INVALID_SOCKET) return false;
  closesocket(socket);
  return true;
}

Result<SocketHandle> OpenListeningSocket(const SocketAddress& address) {
  const int family = FamilyOf(address);
  const SOCKET socket = NewSocket(family);
  if (socket == INVALID_SOCKET) return LastError();
  Error error = SetListeningOptions(socket, family);
  // Non-blocking, so that a connection that goes between Accept's wait and its accept() costs no
  // wait of its own.
  if (!error.Failed()) error = SetBlocking(socket, false);
  if (error.Failed()) {
    closesocket(socket);
    return error;
  }
  return HandleOf(socket);
}

Error Bind(SocketHandle handle, const SocketAddress& address) {
  return bind(SocketOf(handle), AsSockaddr(address), static_cast<int>(address.length)) == 0
             ? Error()
             : LastError();
}

Error Listen(SocketHandle handle, int backlog) {
  return listen(SocketOf(handle), backlog) == 0 ? Error() : LastError();
}

Result<Endpoint> LocalEndpoint(SocketHandle handle) {
  SocketAddress address;
  int length = sizeof address.bytes;
  if (getsockname(SocketOf(handle), reinterpret_cast<sockaddr*>(address.bytes), &length) != 0) {
    return LastError();
  }
  address.length = static_cast<unsigned>(length);
  return EndpointOf(address);
}

Result<AcceptedConnection> Accept(SocketHandle listening_handle, std::chrono::milliseconds wait) {
  const Result<bool> ready = WaitReadable(listening_handle, PollWaitMs(wait));
  if (!ready) return ready.Failure();
  if (!*ready) return Error(WSAETIMEDOUT);
  AcceptedConnection accepted;
  int length = sizeof accepted.peer.bytes;
  const SOCKET socket =
      accept(SocketOf(listening_handle), reinterpret_cast<sockaddr*>(accepted.peer.bytes), &length);
  if (socket == INVALID_SOCKET) return AcceptFailure(SocketOf(listening_handle), LastError());
  // An accepted socket takes the listening socket's non-blocking mode; connections are served
  // with blocking calls.
  Error error = SetBlocking(socket, true);
  if (!error.Failed() &&
      !SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0)) {
    error = Error(static_cast<int>(GetLastError()));
  }
  if (error.Failed()) {
    closesocket(socket);
    return error;
  }
  accepted.socket = HandleOf(socket);
  accepted.peer.length = static_cast<unsigned>(length);
  return accepted;
}

bool IsResourceShortage(Error error) {
  return std::ranges::find(ShortageErrors, error.Code()) != std::end(ShortageErrors);
}

bool IsDescriptorLimit(Error error) {
  return error.Code() == WSAEMFILE || error.Code() == ERROR_TOO_MANY_OPEN_FILES;
}

Result<bool> WaitReadable(SocketHandle handle, int timeout_ms) {
  // POLLRDNORM rather than POLLIN's POLLRDBAND part, which WSAPoll does not take on every
  // version; a hang-up or an error counts as readable, so the following call reports it.
  WSAPOLLFD entry{SocketOf(handle), POLLRDNORM, 0};
  const int ready = WSAPoll(&entry, 1, timeout_ms < 0 ? -1 : timeout_ms);
  if (ready == SOCKET_ERROR) return LastError();
  return ready > 0;
}

Result<std::size_t> Receive(SocketHandle handle, char* buffer, std::size_t size) {
  const int received =
      recv(SocketOf(handle), buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
  if (received == SOCKET_ERROR) return LastError();
  return static_cast<std::size_t>(received);
}

Result<std::size_t> UnreadBytes(SocketHandle handle) {
  u_long unread = 0;
  if (ioctlsocket(SocketOf(handle), FIONREAD, &unread) != 0) return LastError();
  return static_cast<std::size_t>(unread);
}

// Winsock has no such count; a send's own progress has to tell.
Result<std::size_t> UnacknowledgedBytes(SocketHandle) {
  return Error(WSAEOPNOTSUPP);
}

namespace {

// A shutdown does not wake a WSAPoll here, so a send waits in slices no longer than this; the
// caller sees 0 bytes after each and tries again.
constexpr int SendWaitSliceMs = 250;

// WSABUF lengths are 32-bit; pieces larger than this are sent in turns.
constexpr std::size_t MaxPiece = 1u << 30;

Result<std::size_t> SendNow(SOCKET socket, std::string_view first, std::string_view second) {
  WSABUF buffers[2];
  DWORD count = 0;
  for (const std::string_view part : {first, second}) {
    if (part.empty()) continue;
    buffers[count].buf = const_cast<char*>(part.data());
    buffers[count].len = static_cast<ULONG>(std::min(part.size(), MaxPiece));
    ++count;
    // Nothing may follow a piece that was cut short.
    if (part.size() > MaxPiece) break;
  }
  DWORD sent = 0;
  if (WSASend(socket, buffers, count, &sent, 0, nullptr, nullptr) != 0) return LastError();
  return static_cast<std::size_t>(sent);
}

}  // namespace

// Connections are blocking sockets; a send that must not wait past its limit switches the socket
// to non-blocking for its own calls only.
Result<std::size_t> SendSome(SocketHandle handle, std::string_view first, std::string_view second,
                             int wait_ms) {
  const SOCKET socket = SocketOf(handle);
  if (const Error error = SetBlocking(socket, false); error.Failed()) return error;
  Result<std::size_t> sent = SendNow(socket, first, second);
  if (!sent && sent.Failure().Code() == WSAEWOULDBLOCK) {
    WSAPOLLFD entry{socket, POLLWRNORM, 0};
    const int wait = wait_ms < 0 ? SendWaitSliceMs : std::min(wait_ms, SendWaitSliceMs);
    const int ready = WSAPoll(&entry, 1, wait);
    if (ready == SOCKET_ERROR) {
      sent = LastError();
    } else {
      sent = SendNow(socket, first, second);
      if (!sent && sent.Failure().Code() == WSAEWOULDBLOCK) sent = std::size_t{0};
    }
  }
  if (const Error error = SetBlocking(socket, true); error.Failed() && sent) return error;
  return sent;
}

void ShutdownSending(SocketHandle handle) {
  shutdown(SocketOf(handle), SD_SEND);
}
void ShutdownBoth(SocketHandle handle) {
  shutdown(SocketOf(handle), SD_BOTH);
  // A shutdown alone does not wake a thread that waits on the socket or blocks reading it (not
  // under Wine at least); cancelling the socket's pending calls does, and they fail there.
  CancelIoEx(reinterpret_cast<HANDLE>(SocketOf(handle)), nullptr);
}
void Close(SocketHandle handle) {
  closesocket(SocketOf(handle));
}

}  // namespace os
