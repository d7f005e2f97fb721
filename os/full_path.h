#pragma once

#include <string>

#include "os/native_path.h"

namespace os {

// The absolute form of `path`, worked out as text: a relative path is taken from the current
// directory; repeated "/" count as one; "." segments are dropped and each ".." drops the segment
// before it (never climbing above "/"). A trailing "/" is kept. Nothing is looked up, symbolic
// links are not followed, and the path need not exist. When the current directory cannot be
// read (it was removed, for instance), a relative path is returned unchanged. On Windows the
// system works it out (GetFullPathNameW, with its own rules, any length), a name that the system
// keeps for a device is shown as the file of that name in its folder, the result is 8-bit text
// in the ANSI code page ("?" for a character that it lacks), and a path that cannot be expanded
// is returned as it stands.
std::string FullPath(const NativePath& path);

}  // namespace os
