#include "http/connection_registry.h"

namespace http {

ConnectionRegistry::Handle ConnectionRegistry::Add(const os::AcceptedConnection& accepted) {
  std::lock_guard lock(mutex_);
  return open_.insert(open_.end(), Connection{accepted.socket, accepted.peer});
}

void ConnectionRegistry::Remove(Handle connection) {
  std::lock_guard lock(mutex_);
  // Closed under the lock, so that a stop never shuts down a socket number already reused.
  os::Close(connection->socket);
  open_.erase(connection);
  if (open_.empty()) emptied_.notify_all();
}

void ConnectionRegistry::ShutDownAllAndWait() {
  std::unique_lock lock(mutex_);
  // Each connection thread closes its own socket; shutting it down here only wakes the thread,
  // so no socket is closed under a thread that still uses it.
  for (const Connection& connection : open_) os::ShutdownBoth(connection.socket);
  emptied_.wait(lock, [this] { return open_.empty(); });
}

}  // namespace http
