#include "os/socket.h"

#include <winsock2.h>

namespace os {

namespace {
Error NotYet() {
  return Error(WSAEOPNOTSUPP);
}
}  // namespace

Error StartSocketLibrary() { return NotYet(); }
bool Ipv6Available() { return false; }
Result<SocketAddress> SocketAddressOf(std::string_view, std::uint16_t) { return NotYet(); }
Endpoint EndpointOf(const SocketAddress&) { return {}; }
Result<SocketHandle> OpenListeningSocket(const SocketAddress&) { return NotYet(); }
Error Bind(SocketHandle, const SocketAddress&) { return NotYet(); }
Error Listen(SocketHandle, int) { return NotYet(); }
Result<Endpoint> LocalEndpoint(SocketHandle) { return NotYet(); }
Result<AcceptedConnection> Accept(SocketHandle) { return NotYet(); }
bool IsResourceShortage(Error) { return false; }
Result<bool> WaitReadable(SocketHandle, int) { return NotYet(); }
Result<std::size_t> Receive(SocketHandle, char*, std::size_t) { return NotYet(); }
Error SendAll(SocketHandle, std::string_view, std::string_view) { return NotYet(); }
void ShutdownSending(SocketHandle) {}
void ShutdownBoth(SocketHandle) {}
void Close(SocketHandle) {}

}  // namespace os
