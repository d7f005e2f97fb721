#include "os/executable_path.h"

#include <windows.h>

#include <array>

namespace os {

Result<std::string> ExecutablePath() {
  std::array<char, MAX_PATH + 1> buffer{};
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), buffer.size());
  if (length == 0) return Error(static_cast<int>(GetLastError()));
  if (length >= buffer.size() || GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    return Error(ERROR_INSUFFICIENT_BUFFER);
  }
  return std::string(buffer.data(), length);
}

}  // namespace os
