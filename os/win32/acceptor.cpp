#include "os/acceptor.h"

#include <mswsock.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <vector>

#include "os/win32/winsock_calls.h"

namespace os {

namespace {

using winsock::LastError;

// Accepts posted ahead on each listening socket. Wine's server completes a posted accept itself
// as soon as a connection arrives, while the listener thread starts the last one's thread; each
// holds a socket made beforehand. Of 64 clients at once under Wine on two processors, 752 of
// 1,280 waited for a dropped handshake's retry with 8, 583 with 16, 261 with 32
// (bench/run-wine-accept).
constexpr std::size_t OutstandingAccepts = 32;
// AcceptEx writes each address with 16 bytes to spare.
constexpr DWORD AddressRoom = sizeof(sockaddr_in6) + 16;

// One accept posted ahead: its socket, its completion, the addresses it writes.
struct PostedAccept {
  OVERLAPPED overlapped{};
  SOCKET socket = INVALID_SOCKET;
  bool pending = false;
  char addresses[2 * AddressRoom] = {};
};

template <class Function>
Function ExtensionFunction(SOCKET socket, GUID id) {
  Function function = nullptr;
  DWORD bytes = 0;
  WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function, sizeof function,
           &bytes, nullptr, nullptr);
  return function;
}

int FamilyOf(SOCKET socket) {
  sockaddr_storage address{};
  int length = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return AF_INET;
  return address.ss_family;
}

DWORD WaitMs(std::chrono::milliseconds wait) {
  return static_cast<DWORD>(
      std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, INFINITE - 1));
}

}  // namespace

struct Acceptor::Outstanding {
  SOCKET listening;
  int family;
  LPFN_ACCEPTEX accept_ex;
  LPFN_GETACCEPTEXSOCKADDRS addresses_of;
  std::array<PostedAccept, OutstandingAccepts> posted;
  // The pending accepts in the order they were posted, which is the order Wine completes them.
  std::deque<PostedAccept*> order;

  Error Post(PostedAccept& accept);
  Error PostAll();
  Result<AcceptedConnection> TakeCompleted(PostedAccept& accept);
  void Discard(PostedAccept& accept);
};

// A socket made beforehand, and the accept posted on it. A shortage shows here first, when no
// socket can be made.
Error Acceptor::Outstanding::Post(PostedAccept& accept) {
  if (accept.socket == INVALID_SOCKET) accept.socket = winsock::NewSocket(family);
  if (accept.socket == INVALID_SOCKET) return LastError();
  DWORD received = 0;
  if (!accept_ex(listening, accept.socket, accept.addresses, 0, AddressRoom, AddressRoom, &received,
                 &accept.overlapped) &&
      WSAGetLastError() != ERROR_IO_PENDING) {
    const Error error = winsock::AcceptFailure(listening, LastError());
    Discard(accept);
    return error;
  }
  // Posted; one that completed at once has set its event all the same.
  accept.pending = true;
  order.push_back(&accept);
  return Error();
}

// Posts every accept that is not pending; the first failure is reported only when none is.
Error Acceptor::Outstanding::PostAll() {
  Error first_failure;
  for (PostedAccept& accept : posted) {
    if (accept.pending) continue;
    if (const Error error = Post(accept); error.Failed()) {
      first_failure = error;
      break;
    }
  }
  return order.empty() ? first_failure : Error();
}

void Acceptor::Outstanding::Discard(PostedAccept& accept) {
  closesocket(accept.socket);
  accept.socket = INVALID_SOCKET;
}

// The connection gets the listening socket's context, so that the system's calls on it
// (getpeername, shutdown) know it is connected; the accept's socket is made anew at the next
// post.
Result<AcceptedConnection> Acceptor::Outstanding::TakeCompleted(PostedAccept& accept) {
  accept.pending = false;
  DWORD received = 0;
  DWORD flags = 0;
  if (!WSAGetOverlappedResult(listening, &accept.overlapped, &received, FALSE, &flags)) {
    const Error error = winsock::AcceptFailure(listening, LastError());
    Discard(accept);
    return error;
  }
  if (setsockopt(accept.socket, SOL_SOCKET, SO_UPDATE_ACCEPT_CONTEXT,
                 reinterpret_cast<const char*>(&listening), sizeof listening) != 0) {
    const Error error = LastError();
    Discard(accept);
    return error;
  }
  sockaddr* local = nullptr;
  sockaddr* remote = nullptr;
  int local_length = 0;
  int remote_length = 0;
  addresses_of(accept.addresses, 0, AddressRoom, AddressRoom, &local, &local_length, &remote,
               &remote_length);
  AcceptedConnection accepted;
  const auto length = std::clamp<int>(remote_length, 0, sizeof accepted.peer.bytes);
  if (remote != nullptr) std::memcpy(accepted.peer.bytes, remote, length);
  accepted.peer.length = static_cast<unsigned>(length);
  accepted.socket = static_cast<SocketHandle>(std::exchange(accept.socket, INVALID_SOCKET));
  return accepted;
}

// The connections handed over block, as those of os::Accept: Windows gives an accepted socket the
// listening socket's mode along with its context, so the listening socket blocks from now on;
// the posted accepts wait in the system, not in a call.
Acceptor::Acceptor(SocketHandle listening_socket)
    : listening_socket_(listening_socket), outstanding_(std::make_unique<Outstanding>()) {
  const auto listening = static_cast<SOCKET>(listening_socket);
  outstanding_->listening = listening;
  outstanding_->family = FamilyOf(listening);
  outstanding_->accept_ex = ExtensionFunction<LPFN_ACCEPTEX>(listening, WSAID_ACCEPTEX);
  outstanding_->addresses_of =
      ExtensionFunction<LPFN_GETACCEPTEXSOCKADDRS>(listening, WSAID_GETACCEPTEXSOCKADDRS);
  if (outstanding_->accept_ex == nullptr || outstanding_->addresses_of == nullptr) return;
  if (winsock::SetBlocking(listening, true).Failed()) {
    outstanding_->accept_ex = nullptr;
    return;
  }
  for (PostedAccept& accept : outstanding_->posted) {
    accept.overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
}

// A cancelled accept still completes: its socket and buffer are the system's until then.
Acceptor::~Acceptor() {
  for (PostedAccept* accept : outstanding_->order) {
    CancelIoEx(reinterpret_cast<HANDLE>(outstanding_->listening), &accept->overlapped);
    DWORD received = 0;
    DWORD flags = 0;
    WSAGetOverlappedResult(outstanding_->listening, &accept->overlapped, &received, TRUE, &flags);
  }
  for (PostedAccept& accept : outstanding_->posted) {
    closesocket(accept.socket);
    CloseHandle(accept.overlapped.hEvent);
  }
}

// The first accept posted that has completed is taken: connections are handed over in the order
// they came. Without the extension functions (a system that lacks them), os::Accept takes them.
Result<AcceptedConnection> Acceptor::Accept(std::chrono::milliseconds wait) {
  if (outstanding_->accept_ex == nullptr || outstanding_->addresses_of == nullptr) {
    return os::Accept(listening_socket_, wait);
  }
  if (const Error error = outstanding_->PostAll(); error.Failed()) return error;
  std::vector<HANDLE> events;
  for (const PostedAccept* accept : outstanding_->order)
    events.push_back(accept->overlapped.hEvent);
  const DWORD woken =
      WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, WaitMs(wait));
  if (woken == WAIT_TIMEOUT) return Error(WSAETIMEDOUT);
  if (woken >= WAIT_OBJECT_0 + events.size()) return Error(static_cast<int>(GetLastError()));
  const auto taken = outstanding_->order.begin() + (woken - WAIT_OBJECT_0);
  PostedAccept& accept = **taken;
  outstanding_->order.erase(taken);
  return outstanding_->TakeCompleted(accept);
}

}  // namespace os
