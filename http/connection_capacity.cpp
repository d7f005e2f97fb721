#include "http/connection_capacity.h"

#include <algorithm>
#include <limits>

namespace http {
namespace {

std::size_t Above(std::size_t value, std::size_t reserve) {
  return value > reserve ? value - reserve : 0;
}

}  // namespace

std::size_t ConnectionCapacity(const os::ProcessLimits& limits, std::size_t reserved_descriptors) {
  std::size_t capacity = std::numeric_limits<std::size_t>::max();
  if (limits.open_files) {
    capacity = std::min(capacity, Above(*limits.open_files, reserved_descriptors));
  }
  if (limits.threads) capacity = std::min(capacity, Above(*limits.threads, ReservedThreads));
  if (limits.memory_maps) {
    capacity = std::min(capacity,
                        Above(*limits.memory_maps, ReservedMemoryMaps) / MemoryMapsPerConnection);
  }
  return std::max<std::size_t>(capacity, 1);
}

}  // namespace http
