#pragma once

#include <string>
#include <string_view>

namespace app {

// The one line the program writes to standard error when it serves without a desktop, naming
// why from the environment it was started with (before ChooseDisplayPlatform changed it), e.g.
//   challenge-tray: no desktop (DISPLAY is not set): serving without an icon
std::string NoDesktopLine(std::string_view configured_platform, std::string_view display,
                          std::string_view wayland_display);

}  // namespace app
