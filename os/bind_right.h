#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "os/error.h"

namespace os {

// Where the system guards low ports with a right of the process, a failed bind can mean that the
// right is missing rather than that the address is taken. Then this says so, in sentences for the
// user, with the command that grants the running program the right. Nothing for any other
// failure, and nothing on a system where binding needs no right.
std::optional<std::string> DescribeMissingBindRight(Error bind_failure, std::uint16_t port);

}  // namespace os
