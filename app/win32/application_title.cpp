#include "app/win32/application_title.h"

#include <windows.h>

#include "os/path_parts.h"

namespace app {

std::string ApplicationTitleFromFileName(std::string_view program_path) {
  const std::string_view name = os::FileNameOf(program_path);
  std::string title(name.substr(0, name.find('.')));
  if (title.size() > 1) {
    CharLowerBuffA(title.data() + 1, static_cast<DWORD>(title.size() - 1));
  }
  return title;
}

std::string ProgramFilePath() {
  // Paths may be longer than MAX_PATH; the call says so by filling the whole buffer.
  for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
    std::string path(size, '\0');
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), size);
    if (length == 0) return {};
    if (length < size) {
      path.resize(length);
      return path;
    }
  }
  return {};
}

}  // namespace app
