#include "os/error_text.h"

#include <array>

#include "socket_system.h"

namespace os {
namespace {

constexpr DWORD ErrorTextBufferBytes = 256;

bool IsTrimmedAtEnd(char c) {
  return static_cast<unsigned char>(c) <= 32 || c == '.';
}

struct SocketErrorName {
  int code;
  const char* text;
};

// Windows has texts for these in its message tables, but not every system that runs the program
// does (Wine has none), and they are in the system's language; these are the socket library's
// usual English ones.
constexpr SocketErrorName SocketErrorTexts[] = {
    {WSAEINTR, "Interrupted system call."},
    {WSAEBADF, "Bad file number."},
    {WSAEACCES, "Access denied."},
    {WSAEFAULT, "Bad address."},
    {WSAEINVAL, "Invalid argument."},
    {WSAEMFILE, "Too many open files."},
    {WSAEWOULDBLOCK, "Operation would block."},
    {WSAEINPROGRESS, "Operation now in progress."},
    {WSAEALREADY, "Operation already in progress."},
    {WSAENOTSOCK, "Socket operation on non-socket."},
    {WSAEDESTADDRREQ, "Destination address required."},
    {WSAEMSGSIZE, "Message too long."},
    {WSAEPROTOTYPE, "Protocol wrong type for socket."},
    {WSAENOPROTOOPT, "Bad protocol option."},
    {WSAEPROTONOSUPPORT, "Protocol not supported."},
    {WSAESOCKTNOSUPPORT, "Socket type not supported."},
    {WSAEOPNOTSUPP, "Operation not supported on socket."},
    {WSAEPFNOSUPPORT, "Protocol family not supported."},
    {WSAEAFNOSUPPORT, "Address family not supported by protocol family."},
    {WSAEADDRINUSE, "Address already in use."},
    {WSAEADDRNOTAVAIL, "Cannot assign requested address."},
    {WSAENETDOWN, "Network is down."},
    {WSAENETUNREACH, "Network is unreachable."},
    {WSAENETRESET, "Net dropped connection or reset."},
    {WSAECONNABORTED, "Software caused connection abort."},
    {WSAECONNRESET, "Connection reset by peer."},
    {WSAENOBUFS, "No buffer space available."},
    {WSAEISCONN, "Socket is already connected."},
    {WSAENOTCONN, "Socket is not connected."},
    {WSAESHUTDOWN, "Cannot send or receive after socket is closed."},
    {WSAETIMEDOUT, "Connection timed out."},
    {WSAECONNREFUSED, "Connection refused."},
    {WSAENAMETOOLONG, "File name too long."},
    {WSAEHOSTDOWN, "Host is down."},
    {WSAEHOSTUNREACH, "No route to host."},
    {WSASYSNOTREADY, "Network subsystem is unavailable."},
    {WSAVERNOTSUPPORTED, "Winsock version not supported."},
    {WSANOTINITIALISED, "Winsock not initialized."},
    {WSAEDISCON, "Graceful shutdown in progress."},
};

}  // namespace

std::string ErrorText(Error error) {
  std::array<char, ErrorTextBufferBytes> buffer{};
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, static_cast<DWORD>(error.Code()), 0, buffer.data(), ErrorTextBufferBytes, nullptr);
  std::string text(buffer.data(), length);
  while (!text.empty() && IsTrimmedAtEnd(text.back())) {
    text.pop_back();
  }
  return text;
}

std::string SocketErrorText(Error error) {
  for (const SocketErrorName& known : SocketErrorTexts) {
    if (known.code == error.Code()) return known.text;
  }
  return "Unknown error " + std::to_string(error.Code());
}

}  // namespace os
