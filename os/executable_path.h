#pragma once

#include <string>

namespace os {

// The absolute path of the running program's executable file, as the kernel reports it now
// (/proc/self/exe; symbolic links resolved). Read anew on every call, so it follows the program
// when its file is moved. Throws os::EFileError when the system cannot report it.
std::string ExecutablePath();

}  // namespace os
