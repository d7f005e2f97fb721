#pragma once

#include <cstddef>

#include "os/process_limits.h"

namespace http {

// How many connections the process can hold at once under `limits`, keeping
// `reserved_descriptors` descriptors free (for the handler's file opens among others) and the
// reserves of ServerSettings for its own threads and mappings; at least
// ServerSettings::MinConnectionCapacity. Without any limit: as many as a std::size_t counts.
std::size_t ConnectionCapacity(const os::ProcessLimits& limits, std::size_t reserved_descriptors);

}  // namespace http
