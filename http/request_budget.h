#pragma once

#include <chrono>
#include <cstddef>

#include "http/memory_budget.h"

namespace http {

// The memory that requests being read may hold together: their records, header lines and the
// line being read, and, once a request is freed, what is kept of it for the request log and the
// answer's header lines made from it. Up to AllowanceBytes is part of what a connection costs (a
// challenge request from an authority holds well under half of it); what a request holds beyond
// that it takes, line by line as they arrive, through its connection's lease. Without room it has
// the request that has waited longest for its client while holding room give way
// (Admission::MakeRoomForRequest), waits up to RoomWait, and is then refused with a bare 503.
class RequestBudget : public MemoryBudget {
 public:
  static constexpr std::size_t AllowanceBytes = 2 * 1024;
  // Short: a request that finds no room is one of a flood, and its thread holds the stack.
  static constexpr std::chrono::milliseconds RoomWait{250};

  RequestBudget(std::size_t limit_bytes, MakeRoom make_room)
      : MemoryBudget({limit_bytes, AllowanceBytes, RoomWait}, std::move(make_room)) {}
};

}  // namespace http
