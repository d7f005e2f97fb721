#include "http/connection_capacity.h"

#include <algorithm>
#include <limits>

namespace http {
namespace {

// What a limit leaves for connections once the process's own share is set aside.
std::size_t LeftOf(std::size_t limit, std::size_t reserve) {
  // Capping the reserve at a quarter of the limit keeps the subtraction from wrapping: a limit of
  // 100 with a reserve of 64 leaves 75.
  return limit - std::min(reserve, limit / 4);
}

}  // namespace

std::size_t ConnectionCapacity(const os::ProcessLimits& limits, std::size_t reserved_descriptors) {
  std::size_t capacity = std::numeric_limits<std::size_t>::max();
  if (limits.open_files) {
    capacity = std::min(capacity, LeftOf(*limits.open_files, reserved_descriptors));
  }
  if (limits.threads) {
    capacity = std::min(capacity, LeftOf(*limits.threads, ReservedThreads));
  }
  if (limits.memory_maps) {
    capacity = std::min(capacity,
                        LeftOf(*limits.memory_maps, ReservedMemoryMaps) / MemoryMapsPerConnection);
  }
  return std::max(capacity, MinConnectionCapacity);
}

}  // namespace http
