#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace toolkit {

// The Qt platform plugins to try, in order, so that a desktop that is missing or cannot be
// reached gives a program without a desktop instead of Qt's abort:
//   - a list configured by the user (QT_QPA_PLATFORM) is kept, with "offscreen" added last;
//   - neither DISPLAY nor WAYLAND_DISPLAY: "offscreen" alone;
//   - DISPLAY: "xcb;offscreen" (X11, XWayland included);
//   - only WAYLAND_DISPLAY: "wayland;offscreen".
std::string DisplayPlatformList(std::string_view configured, std::string_view display,
                                std::string_view wayland_display);

// Puts that list into QT_QPA_PLATFORM; call it before the application object is created.
void ChooseDisplayPlatform();

// Whether Qt ended up on a real display (and not on the fallback that draws nowhere).
bool IsDesktopPlatform(const QString& platform_name);

}  // namespace toolkit
