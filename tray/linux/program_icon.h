#pragma once

#include <QIcon>

namespace tray {

// The program's picture: one opaque square design in 16, 32 and 48 pixels (32 bits a pixel,
// alpha 255 everywhere), built into the executable. Used as the tray icon and as the window icon.
QIcon ProgramIcon();

}  // namespace tray
