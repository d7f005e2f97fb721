#include "os/acceptor.h"

namespace os {

// An accept is one system call: nothing is worth keeping outstanding.
struct Acceptor::Outstanding {};

Acceptor::Acceptor(SocketHandle listening_socket) : listening_socket_(listening_socket) {}

Acceptor::~Acceptor() = default;

Result<AcceptedConnection> Acceptor::Accept(std::chrono::milliseconds wait) {
  return os::Accept(listening_socket_, wait);
}

}  // namespace os
