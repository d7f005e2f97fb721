#pragma once

#include <memory>

struct HICON__;

namespace tray {

struct IconDeleter {
  void operator()(HICON__* icon) const;
};
using IconHandle = std::unique_ptr<HICON__, IconDeleter>;

// The program's picture: the 32-pixel image of MAINICON, the program file's own icon (one opaque
// square design in 16, 32 and 48 pixels, 32 bits a pixel), which is what the notification area is
// handed; it scales it to the size it draws. Throws std::runtime_error when the program file has
// no such icon.
IconHandle ProgramIcon();

}  // namespace tray
