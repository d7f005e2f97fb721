#pragma once

namespace os {

// The wide (UTF-16) file calls take every name the file system holds, and paths of any length.
using PathUnit = wchar_t;

}  // namespace os
