#pragma once

#include <string>
#include <string_view>

// PathUnit, the code unit of the system's own file names, comes from the system's folder
// (os/posix/ or os/win32/), which the build puts on the include path.
#include "path_unit.h"

namespace os {

// A path as the system's file calls take it, whatever its length and whatever characters its
// names hold: the name's bytes on POSIX systems; UTF-16 on Windows, whose 8-bit text cannot
// spell every name.
using NativePath = std::basic_string<PathUnit>;

// Appends 8-bit text, as the program receives names from outside, to a path: the bytes
// unchanged on POSIX systems; on Windows converted from the ANSI code page as the system's own
// 8-bit ("A") file calls convert it, so a name means the same file as it would to them.
void AppendText(NativePath& path, std::string_view text);

// 8-bit text as a path (see AppendText).
inline NativePath NativePathOf(std::string_view text) {
  NativePath path;
  AppendText(path, text);
  return path;
}

}  // namespace os
