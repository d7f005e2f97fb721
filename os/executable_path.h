#pragma once

#include <string>

#include "os/error.h"

namespace os {

// The absolute path of the running program's executable file, as the kernel reports it now
// (/proc/self/exe, symbolic links resolved; GetModuleFileNameA on Windows, a path that does not
// fit its 261-byte buffer is an error). Read anew on every call, so it follows the program
// when its file is moved.
Result<std::string> ExecutablePath();

}  // namespace os
