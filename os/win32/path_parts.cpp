#include "os/path_parts.h"

#include <windows.h>

#include "os/win32/folder_separator.h"

namespace os {

// A trail byte of a double-byte character of the ANSI code page may have the value of "\" and is
// no separator, so the path is walked character by character rather than searched from its end.
std::size_t FileNameStart(std::string_view path) {
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < path.size()) {
    const char c = path[i];
    if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size()) {
      i += 2;
      continue;
    }
    ++i;
    if (IsFolderSeparator(c)) start = i;
  }
  return start;
}

}  // namespace os
