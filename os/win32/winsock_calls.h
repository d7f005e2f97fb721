#pragma once

#include "os/error.h"
#include "socket_system.h"

// The Winsock calls that the socket code of this folder shares.
namespace os::winsock {

Error LastError();

// A socket that no child process inherits. WSASocketW is socket() with the flags it passes
// (overlapped I/O allowed) plus that one.
SOCKET NewSocket(int family);

Error SetBlocking(SOCKET socket, bool blocking);

// What an accept's failure (`error`) on `listening` tells. Wine's accept reports "too many open
// files" (of its server, or of this process when the new socket's descriptor cannot be handed
// over) as WSAEINVAL, its code for any status it does not map. On a socket that listens,
// WSAEINVAL has no other cause: it is the shortage that Windows reports as WSAEMFILE.
Error AcceptFailure(SOCKET listening, Error error);

}  // namespace os::winsock
