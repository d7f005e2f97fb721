#include "tray/win32/icon_size.h"

#include <windows.h>

namespace tray {
namespace {

using SystemMetricsForDpi = int(WINAPI*)(int index, UINT dpi);
using DpiForWindow = UINT(WINAPI*)(HWND window);

// Both came with Windows 10 1607; before that the small-icon size follows the system DPI alone,
// which GetSystemMetrics already applies.
template <class Function>
Function User32Function(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

}  // namespace

IconSize SmallIconSize(HWND window) {
  static const auto metrics_for_dpi = User32Function<SystemMetricsForDpi>("GetSystemMetricsForDpi");
  static const auto dpi_for_window = User32Function<DpiForWindow>("GetDpiForWindow");
  const UINT dpi = dpi_for_window != nullptr && window != nullptr ? dpi_for_window(window) : 0;
  if (metrics_for_dpi != nullptr && dpi != 0) {
    return {metrics_for_dpi(SM_CXSMICON, dpi), metrics_for_dpi(SM_CYSMICON, dpi)};
  }
  return {GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)};
}

}  // namespace tray
