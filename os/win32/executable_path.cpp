#include "os/executable_path.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "os/win32/code_page_text.h"
#include "os/win32/folder_separator.h"

namespace os {
namespace {

// The longest path of the wide calls, 32,767 characters, and its terminating zero.
constexpr DWORD MaxPathUnits = 32768;

// The program's own path as the system names it, however long.
Result<std::wstring> ModuleFileName() {
  for (DWORD size = MAX_PATH + 1;; size = std::min(2 * size, MaxPathUnits)) {
    std::wstring path(size, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) return Error(static_cast<int>(GetLastError()));
    // A path cut short fills the whole buffer.
    if (length < size) {
      path.resize(length);
      return path;
    }
    if (size == MaxPathUnits) return Error(ERROR_INSUFFICIENT_BUFFER);
  }
}

}  // namespace

Result<std::string> ExecutablePath() {
  const Result<std::wstring> path = ModuleFileName();
  if (!path) return path.Failure();
  return CodePageText(*path);
}

Result<NativePath> ExecutableFolder() {
  Result<std::wstring> path = ModuleFileName();
  if (!path) return path.Failure();
  std::wstring folder = std::move(*path);
  const auto name = std::find_if(folder.rbegin(), folder.rend(), IsFolderSeparator<wchar_t>);
  folder.erase(name.base(), folder.end());
  return folder;
}

}  // namespace os
