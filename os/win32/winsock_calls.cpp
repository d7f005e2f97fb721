#include "os/win32/winsock_calls.h"

namespace os::winsock {

namespace {

bool Listens(SOCKET socket) {
  BOOL listening = FALSE;
  int size = sizeof listening;
  return getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&listening),
                    &size) == 0 &&
         listening;
}

}  // namespace

Error LastError() {
  return Error(WSAGetLastError());
}

SOCKET NewSocket(int family) {
  return WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

Error SetBlocking(SOCKET socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  return ioctlsocket(socket, FIONBIO, &non_blocking) == 0 ? Error() : LastError();
}

Error AcceptFailure(SOCKET listening, Error error) {
  if (error.Code() == WSAEINVAL && Listens(listening)) return Error(WSAEMFILE);
  return error;
}

}  // namespace os::winsock
