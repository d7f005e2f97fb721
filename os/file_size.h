#pragma once

#include <cstdint>
#include <string>

#include "os/error.h"

namespace os {

// The size of the file at `path` as the file system lists it, without opening the file: a hint
// to plan with before opening it, which the open file may no longer match. Fails where the system
// cannot tell without opening, and for a name that holds a NUL byte.
Result<std::int64_t> ListedFileSize(const std::string& path);

}  // namespace os
