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

}  // namespace app
