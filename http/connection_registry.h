#pragma once

#include <condition_variable>
#include <list>
#include <mutex>

#include "os/socket.h"

namespace http {

// One accepted connection. Its thread serves it; the registry only lets a stop reach its socket.
struct Connection {
  os::SocketHandle socket = os::InvalidSocket;
  os::SocketAddress peer;
};

// The open connections of one server, guarded by a lock of their own. A connection is added when
// it is accepted and removed by its own thread when it ends; a stop wakes them all and waits
// until every one is gone.
class ConnectionRegistry {
 public:
  using Handle = std::list<Connection>::iterator;

  ConnectionRegistry() = default;
  ConnectionRegistry(const ConnectionRegistry&) = delete;
  ConnectionRegistry& operator=(const ConnectionRegistry&) = delete;

  // The handle stays valid until Remove().
  Handle Add(const os::AcceptedConnection& accepted);
  // Closes the connection's socket and forgets it.
  void Remove(Handle connection);
  // Shuts down the socket of every open connection, which wakes its thread from any wait on the
  // client, then returns once every connection has been removed. No time limit: a handler that
  // is still running is waited for.
  void ShutDownAllAndWait();

 private:
  std::mutex mutex_;
  std::condition_variable emptied_;
  std::list<Connection> open_;
};

}  // namespace http
