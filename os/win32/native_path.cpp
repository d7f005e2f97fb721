/*
 * Appends text in the ANSI code page to a wide path.
 */
#include "os/native_path.h"

#include <windows.h>

namespace os {

void AppendText(NativePath& path, std::string_view text) {
  if (text.empty()) return;
  const int length = static_cast<int>(text.size());
  // This first call only counts the UTF-16 units, so that the second can write straight into the
  // grown path.
  const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  const std::size_t start = path.size();
  path.resize(start + static_cast<std::size_t>(units));
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, path.data() + start, units);
}

}  // namespace os
