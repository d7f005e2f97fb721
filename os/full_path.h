#pragma once

#include <string>
#include <string_view>

namespace os {

// The absolute form of `path`, worked out as text: a relative path is taken from the current
// directory; repeated "/" count as one; "." segments are dropped and each ".." drops the segment
// before it (never climbing above "/"). A trailing "/" is kept. Nothing is looked up, symbolic
// links are not followed, and the path need not exist. When the current directory cannot be
// read (it was removed, for instance), a relative path is returned unchanged. On Windows the
// system works it out (GetFullPathNameA, with its own rules), and a path whose full form does not
// fit in 260 bytes is returned unchanged.
std::string FullPath(std::string_view path);

}  // namespace os
