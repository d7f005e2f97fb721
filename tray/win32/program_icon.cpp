#include <windows.h>

#include <stdexcept>
#include <string>

#include "os/error_text.h"
#include "tray/icon.h"
#include "tray/win32/native_icon.h"

namespace tray {
namespace {

constexpr const char* ProgramIconName = "MAINICON";
// The program file's own icon holds 16, 32 and 48 pixels (and 256 for Explorer); the notification
// area is handed the 32-pixel picture and scales it to the size it draws.
constexpr int HandedOverSizePx = 32;

}  // namespace

TIcon::Native::~Native() {
  DestroyIcon(icon_);
}

TIcon ProgramIcon() {
  HANDLE icon = LoadImageA(GetModuleHandleA(nullptr), ProgramIconName, IMAGE_ICON, HandedOverSizePx,
                           HandedOverSizePx, LR_DEFAULTCOLOR);
  if (icon == nullptr) {
    throw std::runtime_error(std::string("Cannot load the program's icon ") + ProgramIconName +
                             ". " + os::ErrorText(os::Error(static_cast<int>(GetLastError()))));
  }
  return TIcon(std::make_shared<const TIcon::Native>(static_cast<HICON>(icon)));
}

}  // namespace tray
