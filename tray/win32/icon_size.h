#pragma once

#include <compare>

struct HWND__;

namespace tray {

struct IconSize {
  int width_px = 0;
  int height_px = 0;
  auto operator<=>(const IconSize&) const = default;
};

// The size the notification area draws its icons at for the display that `window` is on: the
// system's small-icon size at that display's DPI (at 96 DPI, 16 x 16).
IconSize SmallIconSize(HWND__* window);

}  // namespace tray
