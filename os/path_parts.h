#pragma once

#include <cstddef>
#include <string_view>

namespace os {

// A path split at its last folder separator, as each system's folder_separator.h says: "/" on
// POSIX systems; "\" or ":" on Windows, where a trail byte of a double-byte character that looks
// like one is none. Pure text; nothing is looked up.

// Where the file name begins: just after the last separator, 0 when there is none. The one rule
// that each system's implementation gives.
std::size_t FileNameStart(std::string_view path);

// Everything up to and including the last separator ("/opt/ct/" of "/opt/ct/tray"); empty when
// there is none.
inline std::string_view FolderOf(std::string_view path) {
  return path.substr(0, FileNameStart(path));
}

// Everything after the last separator ("tray" of "/opt/ct/tray"); the whole path when there is
// none.
inline std::string_view FileNameOf(std::string_view path) {
  return path.substr(FileNameStart(path));
}

}  // namespace os
