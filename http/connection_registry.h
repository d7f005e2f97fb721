#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>

#include "os/socket.h"

namespace http {

// One accepted connection. Its thread serves it; the registry only lets a stop, or an eviction,
// reach its socket.
struct Connection {
  enum class Stage { Waiting, Serving, Stalled, Evicted };

  os::SocketHandle socket = os::InvalidSocket;
  os::SocketAddress peer;
  Stage stage = Stage::Waiting;  // Serving once its request is complete
  std::chrono::steady_clock::time_point accepted_at;
};

// The open connections of one server, guarded by a lock of their own. A connection is added when
// it is accepted and removed by its own thread when it ends; a stop wakes them all and waits
// until every one is gone.
//
// When the process runs short of what connections need, one connection makes room, in this
// order: the one that has waited longest without completing a request, passing over those whose
// request bytes have arrived but are not read yet (their thread is about to serve them) and those
// accepted so recently that their request may still be on its way; then the answer whose client
// has taken nothing for longest (a stalled one); then a recent connection without a request. An
// answer whose client takes its bytes is never closed.
class ConnectionRegistry {
 public:
  using Handle = std::list<Connection>::iterator;

  ConnectionRegistry() = default;
  ConnectionRegistry(const ConnectionRegistry&) = delete;
  ConnectionRegistry& operator=(const ConnectionRegistry&) = delete;

  // The handle stays valid until Remove(). When `capacity` connections are open already, one
  // gives way first (without waiting for its thread to end: the capacity keeps a reserve).
  Handle Add(const os::AcceptedConnection& accepted, std::size_t capacity);
  // The connection's request is complete: it is answered unless it stalls. False when it was
  // evicted first; its socket is shut down then, and nothing more is to be sent.
  bool MarkServing(Handle connection);
  // Its client has taken nothing for a while: it may now give way. False when it was evicted.
  bool MarkStalled(Handle connection);
  // Its client takes bytes again.
  void MarkFlowing(Handle connection);
  // Forgets the connection and closes its socket.
  void Remove(Handle connection);
  // How many connections are open, evicted ones that have not ended yet included.
  std::size_t Count();

  // Shuts down the socket of the connection that is first to make room (never `spared`), which
  // ends it, and waits up to `limit` until its thread, and that of every other evicted
  // connection, has ended and freed what it held. False when no connection could give way.
  bool EvictForRoom(std::chrono::milliseconds limit, const Connection* spared = nullptr);
  // Shuts down the socket of the answer that has stalled longest, without waiting for it to end.
  // False when none is stalled.
  bool EvictLongestStalled();

  // Shuts down the socket of every open connection, which wakes its thread from any wait on the
  // client, then returns once every connection has been removed. No time limit: a handler that
  // is still running is waited for.
  void ShutDownAllAndWait();

 private:
  // A request sent right after connecting may arrive a moment after the connection is accepted.
  static constexpr std::chrono::milliseconds RequestArrivalGrace{100};

  std::list<Connection>& ListOf(Connection::Stage stage);
  std::size_t CountLocked() const;
  // The waiting connection that has waited longest with nothing unread, accepted before `before`.
  Handle LongestWaitingWithoutRequest(const Connection* spared,
                                      std::chrono::steady_clock::time_point before);
  // Call these with the lock held; each returns false when no connection could give way.
  bool EvictForRoomLocked(const Connection* spared);
  void EvictLocked(Handle victim);

  std::mutex mutex_;
  std::condition_variable removed_;
  // Each in the order of acceptance (stalled_: of stalling); a connection moves between them by
  // splicing, which keeps every handle valid.
  std::list<Connection> waiting_;
  std::list<Connection> serving_;
  std::list<Connection> stalled_;
  std::list<Connection> evicted_;
};

}  // namespace http
