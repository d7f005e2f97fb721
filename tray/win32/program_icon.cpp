#include "tray/win32/program_icon.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "os/error_text.h"

namespace tray {
namespace {

constexpr const char* ProgramIconName = "MAINICON";
constexpr int HandedOverSizePx = 32;

}  // namespace

void IconDeleter::operator()(HICON__* icon) const {
  DestroyIcon(icon);
}

IconHandle ProgramIcon() {
  HANDLE icon = LoadImageA(GetModuleHandleA(nullptr), ProgramIconName, IMAGE_ICON, HandedOverSizePx,
                           HandedOverSizePx, LR_DEFAULTCOLOR);
  if (icon == nullptr) {
    throw std::runtime_error(std::string("Cannot load the program's icon ") + ProgramIconName +
                             ". " + os::ErrorText(os::Error(static_cast<int>(GetLastError()))));
  }
  return IconHandle(static_cast<HICON>(icon));
}

}  // namespace tray
