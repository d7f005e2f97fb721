#include "toolkit/linux/display_platform.h"

#include <cstdlib>

namespace toolkit {
namespace {

constexpr std::string_view NoDesktopPlatform = "offscreen";

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

bool Lists(std::string_view list, std::string_view platform) {
  while (!list.empty()) {
    const auto end = list.find(';');
    const std::string_view entry = list.substr(0, end);
    // An entry may carry arguments after a colon ("xcb:foo=1").
    if (entry.substr(0, entry.find(':')) == platform) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

std::string DisplayPlatformList(std::string_view configured, std::string_view display,
                                std::string_view wayland_display) {
  if (!configured.empty()) {
    if (Lists(configured, NoDesktopPlatform)) return std::string(configured);
    return std::string(configured) + ";" + std::string(NoDesktopPlatform);
  }
  if (!display.empty()) return "xcb;" + std::string(NoDesktopPlatform);
  if (!wayland_display.empty()) return "wayland;" + std::string(NoDesktopPlatform);
  return std::string(NoDesktopPlatform);
}

void ChooseDisplayPlatform() {
  const std::string list = DisplayPlatformList(
      Environment("QT_QPA_PLATFORM"), Environment("DISPLAY"), Environment("WAYLAND_DISPLAY"));
  setenv("QT_QPA_PLATFORM", list.c_str(), 1);
}

bool IsDesktopPlatform(const QString& platform_name) {
  return platform_name != QLatin1String(NoDesktopPlatform.data(), NoDesktopPlatform.size()) &&
         platform_name != QLatin1String("minimal");
}

}  // namespace toolkit
