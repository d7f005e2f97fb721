#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "os/error_text.h"
#include "tray/icon.h"
#include "tray/win32/icon_size.h"
#include "tray/win32/native_icon.h"

namespace tray {
namespace {

// The program file's own icon holds 16, 32 and 48 pixels (and 256 for Explorer).
constexpr const wchar_t* ProgramIconName = L"MAINICON";

using ScaleDownLoader = HRESULT(WINAPI*)(HINSTANCE module, const wchar_t* name, int width,
                                         int height, HICON* icon);

// comctl32's LoadIconWithScaleDown takes the picture of the size itself or scales the next larger
// one down, where LoadImage may stretch a smaller one up. mingw-w64's import library lacks it, so
// it is looked up; LoadImage serves a system without it.
ScaleDownLoader LoadIconWithScaleDownFunction() {
  const HMODULE controls = LoadLibraryW(L"comctl32.dll");
  if (controls == nullptr) return nullptr;
  return reinterpret_cast<ScaleDownLoader>(
      reinterpret_cast<void*>(GetProcAddress(controls, "LoadIconWithScaleDown")));
}

os::Result<HICON> LoadIconAt(const wchar_t* name, IconSize size) {
  static const ScaleDownLoader scale_down = LoadIconWithScaleDownFunction();
  const HINSTANCE program = GetModuleHandleW(nullptr);
  if (scale_down != nullptr) {
    HICON icon = nullptr;
    const HRESULT result = scale_down(program, name, size.width_px, size.height_px, &icon);
    // The system words an HRESULT as it does its own error codes.
    if (FAILED(result)) return os::Error(static_cast<int>(result));
    return icon;
  }
  HANDLE icon = LoadImageW(program, name, IMAGE_ICON, size.width_px, size.height_px, 0);
  if (icon == nullptr) return os::Error(static_cast<int>(GetLastError()));
  return static_cast<HICON>(icon);
}

}  // namespace

TIcon::Native::~Native() {
  for (const auto& [size, icon] : loaded_) DestroyIcon(icon);
}

os::Result<HICON> TIcon::Native::Handle(IconSize size) const {
  if (const auto found = loaded_.find(size); found != loaded_.end()) return found->second;
  const os::Result<HICON> icon = LoadIconAt(resource_name_, size);
  if (!icon) return icon;
  loaded_.emplace(size, *icon);
  return icon;
}

TIcon ProgramIcon() {
  auto icon = std::make_shared<const TIcon::Native>(ProgramIconName);
  // The size the notification area most likely asks for: a picture that cannot be loaded at all
  // shows here, at the start.
  if (const os::Result<HICON> loaded = icon->Handle(SmallIconSize(nullptr)); !loaded) {
    throw std::runtime_error("Cannot load the program's icon MAINICON. " +
                             os::ErrorText(loaded.Failure()));
  }
  return TIcon(std::move(icon));
}

}  // namespace tray
