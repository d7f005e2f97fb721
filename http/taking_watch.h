#pragma once

#include <chrono>
#include <cstddef>
#include <limits>

#include "os/socket.h"

namespace http {

// Whether the client of an answer takes its bytes. A send that finds the socket's buffer full says
// little: the socket only reports space again once much of its queue has gone, so the queue itself
// is asked whether it shrank.
class TakingWatch {
 public:
  TakingWatch(os::SocketHandle socket, std::chrono::milliseconds stall_after)
      : socket_(socket), stall_after_(stall_after) {}

  // After a send of `sent` bytes: whether the client took any since the last call.
  bool Taking(std::size_t sent);
  // Whether the client has taken nothing for the stall time.
  bool Stalled() const { return std::chrono::steady_clock::now() - last_taken_ >= stall_after_; }

 private:
  static constexpr std::size_t NotKnown = std::numeric_limits<std::size_t>::max();

  os::SocketHandle socket_;
  std::chrono::milliseconds stall_after_;
  std::chrono::steady_clock::time_point last_taken_ = std::chrono::steady_clock::now();
  std::size_t queued_ = NotKnown;
};

}  // namespace http
