#pragma once

#include <string>

#include "os/error.h"
#include "os/native_path.h"

namespace os {

// The absolute path of the running program's executable file, as the kernel reports it now
// (/proc/self/exe, symbolic links resolved; on Windows GetModuleFileNameW at any length, as 8-bit
// text in the ANSI code page, "?" for a character that it lacks). Read anew on every call, so it
// follows the program when its file is moved.
Result<std::string> ExecutablePath();

// The folder of that file, ending in its separator, as the file calls take it: on Windows in
// UTF-16, so that it names the folder whatever its length and whatever characters it holds.
// Read anew on every call. Fails with the system's error when the program's path cannot be had.
Result<NativePath> ExecutableFolder();

}  // namespace os
