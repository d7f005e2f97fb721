#include "app/linux/no_desktop_line.h"

#include "http/request_log_line.h"

namespace app {
namespace {

// An environment value is shown as the request log shows a target: one word, never a line end.
constexpr std::size_t MaxShownValueChars = 64;

std::string Shown(std::string_view value) {
  return http::EscapedForLog(value, MaxShownValueChars);
}

std::string Reason(std::string_view configured_platform, std::string_view display,
                   std::string_view wayland_display) {
  if (!configured_platform.empty()) return "QT_QPA_PLATFORM is " + Shown(configured_platform);
  if (!display.empty()) return "cannot open display " + Shown(display);
  if (!wayland_display.empty()) return "cannot reach Wayland display " + Shown(wayland_display);
  return "DISPLAY is not set";
}

}  // namespace

std::string NoDesktopLine(std::string_view configured_platform, std::string_view display,
                          std::string_view wayland_display) {
  return "challenge-tray: no desktop (" + Reason(configured_platform, display, wayland_display) +
         "): serving without an icon\n";
}

}  // namespace app
