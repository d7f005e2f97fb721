#include "os/full_path.h"

#include <windows.h>

#include <array>

namespace os {

std::string FullPath(std::string_view path) {
  const std::string text(path);
  std::array<char, MAX_PATH> buffer{};
  const DWORD length = GetFullPathNameA(text.c_str(), buffer.size(), buffer.data(), nullptr);
  if (length == 0 || length >= buffer.size()) return text;
  return std::string(buffer.data(), length);
}

}  // namespace os
