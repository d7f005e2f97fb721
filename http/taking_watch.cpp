#include "http/taking_watch.h"

namespace http {

bool TakingWatch::Taking(std::size_t sent) {
  std::size_t queued = NotKnown;
  if (sent == 0) queued = os::UnacknowledgedBytes(socket_).ValueOr(NotKnown);
  const bool taking = sent > 0 || queued < queued_;
  queued_ = queued;
  if (taking) last_taken_ = std::chrono::steady_clock::now();
  return taking;
}

}  // namespace http
