#include "toolkit/linux/display_platform.h"

#include <gtest/gtest.h>

namespace toolkit {
namespace {

struct PlatformCase {
  const char* configured;
  const char* display;
  const char* wayland_display;
  const char* expected;
};

TEST(DisplayPlatformList, FallsBackToOffscreenWhateverTheDesktop) {
  const PlatformCase cases[] = {
      {"", "", "", "offscreen"},                           // no desktop at all
      {"", ":0", "", "xcb;offscreen"},                     // X11
      {"", ":0", "wayland-0", "xcb;offscreen"},            // Wayland with XWayland
      {"", "", "wayland-0", "wayland;offscreen"},          // Wayland alone
      {"xcb", "", "", "xcb;offscreen"},                    // the user's choice is kept, first
      {"wayland;xcb", ":0", "", "wayland;xcb;offscreen"},  // a list too
      {"offscreen", ":0", "", "offscreen"},                // already there: unchanged
      {"xcb;offscreen:fontconfig", ":0", "", "xcb;offscreen:fontconfig"},  // with arguments
      {"offscreenx", "", "", "offscreenx;offscreen"},                      // a different name
  };
  for (const PlatformCase& c : cases) {
    EXPECT_EQ(DisplayPlatformList(c.configured, c.display, c.wayland_display), c.expected)
        << "QT_QPA_PLATFORM=" << c.configured << " DISPLAY=" << c.display
        << " WAYLAND_DISPLAY=" << c.wayland_display;
  }
}

TEST(IsDesktopPlatform, OnlyRealDisplaysCount) {
  EXPECT_TRUE(IsDesktopPlatform(QStringLiteral("xcb")));
  EXPECT_TRUE(IsDesktopPlatform(QStringLiteral("wayland")));
  EXPECT_FALSE(IsDesktopPlatform(QStringLiteral("offscreen")));
  EXPECT_FALSE(IsDesktopPlatform(QStringLiteral("minimal")));
}

}  // namespace
}  // namespace toolkit
