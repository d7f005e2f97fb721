#pragma once

#include <chrono>
#include <memory>

#include "os/error.h"
#include "os/socket.h"

namespace os {

// Takes the connections of one listening socket for the one thread that calls Accept. Where the
// system can take connections out of the backlog while that thread does other work (overlapped
// accepts posted ahead on Windows), it keeps a few such accepts outstanding, so that a crowd
// that comes at once outruns the backlog less often; elsewhere it is Accept (socket.h) itself.
// Connections are handed over in the order the system took them.
class Acceptor {
 public:
  // The listening socket stays the caller's, and must outlive this.
  explicit Acceptor(SocketHandle listening_socket);
  // Cancels the outstanding accepts and closes the connections they took that were not handed
  // over.
  ~Acceptor();
  Acceptor(const Acceptor&) = delete;
  Acceptor& operator=(const Acceptor&) = delete;

  // As os::Accept: waits up to `wait` for a connection and hands it over; fails when none came
  // in that time, when one went before it was taken, on a shortage, and once the listening
  // socket was shut down (ShutdownBoth), which wakes the wait.
  Result<AcceptedConnection> Accept(std::chrono::milliseconds wait);

 private:
  // What the system keeps between calls, each system's own.
  struct Outstanding;

  const SocketHandle listening_socket_;
  std::unique_ptr<Outstanding> outstanding_;
};

}  // namespace os
