#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wine_program_test {

// A window on the session's X display, as the X server sees it. Under Wine a Windows program's
// windows carry its exe's name as their X class; the notification area and the icons in it
// belong to Wine's explorer.exe.
struct XWindow {
  std::uint32_t id = 0;
  std::string x_class;     // the class part of WM_CLASS, such as "challenge-tray.exe"
  std::string name;        // WM_NAME
  bool top_level = false;  // a child of the root window
  bool embedded = false;   // an XEmbed client (_XEMBED_INFO), such as a tray icon
  int x = 0, y = 0, width = 0, height = 0;  // on the screen
};

// Every viewable window of the display but the root. Throws std::runtime_error when the display
// cannot be reached.
std::vector<XWindow> ViewableWindows(const std::string& display);

// The tray icon docked in an X tray: a viewable XEmbed client inside another window.
std::optional<XWindow> DockedIcon(const std::string& display);

// What is on the screen that neither the desktop nor the icon explains: a viewable window of the
// program (other than an open popup menu, when `menu_open`), or one of Wine's other than its own
// notification area ("Wine System Tray", where the icon goes while no X tray runs) and the docked
// icon (a tooltip would be one). Empty when there is nothing such.
std::vector<XWindow> UnexplainedWindows(const std::string& display, bool menu_open = false);

}  // namespace wine_program_test
