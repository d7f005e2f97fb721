#pragma once

#include <cstddef>

#include "os/process_limits.h"

namespace http {

// What the process keeps for itself, apart from connections, when it works out how many it can
// hold: descriptors for the handler's file opens among others, and its own threads and mappings
// (program, libraries, desktop, listening sockets, listener threads), with room to spare. Under a
// small limit each reserve shrinks to a quarter of it, so that connections keep the rest.
inline constexpr std::size_t ReservedDescriptors = 64;
inline constexpr std::size_t ReservedThreads = 64;
inline constexpr std::size_t ReservedMemoryMaps = 1024;
// A connection thread's stack is one mapping and its guard page another.
inline constexpr std::size_t MemoryMapsPerConnection = 2;
// However small the limits: enough for the clients of one issuance (an authority checks from
// several places at once) not to push each other out. Where the system cannot give that many,
// its refusals have one give way as at the capacity.
inline constexpr std::size_t MinConnectionCapacity = 16;

// How many connections the process can hold at once under `limits`, keeping
// `reserved_descriptors` descriptors free and the reserves above for its own threads and
// mappings; at least MinConnectionCapacity. Without any limit: as many as a std::size_t counts.
std::size_t ConnectionCapacity(const os::ProcessLimits& limits, std::size_t reserved_descriptors);

}  // namespace http
