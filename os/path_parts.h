#pragma once

#include <string_view>

namespace os {

// A path split at its last folder separator: "/" on POSIX systems; "\" or ":" on Windows, where a
// trail byte of a double-byte character that looks like one is none. Pure text; nothing is looked
// up.

// Everything up to and including the last separator ("/opt/ct/" of "/opt/ct/tray"); empty when
// there is none.
std::string_view FolderOf(std::string_view path);

// Everything after the last separator ("tray" of "/opt/ct/tray"); the whole path when there is
// none.
std::string_view FileNameOf(std::string_view path);

}  // namespace os
