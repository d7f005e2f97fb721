#pragma once

#include <memory>

#include "tray/icon.h"

namespace toolkit {
class TForm;
class TPopupMenu;
}  // namespace toolkit

namespace tray {

// The notification-area icon: a picture with no tooltip, whose right-button press opens its
// popup menu; every other mouse action on it does nothing. It keeps every window of the program
// hidden, is present from the moment it has its picture until it is destroyed, and is added again
// whenever the notification area is made anew. When the system refuses to add, change or remove
// the icon, nothing is reported and nothing is retried. All of it lives on the main thread.
//
// Linux: a StatusNotifierItem on the session bus where a host runs, otherwise (on X11) Qt's
// XEmbed icon, never both at once (tray/linux/). Windows: Shell_NotifyIconA with a hidden window
// of its own, which hears "TaskbarCreated" through a hook on the application window
// (tray/win32/).
class TCoolTrayIcon {
 public:
  // Throws std::runtime_error when the system refuses what the icon needs.
  explicit TCoolTrayIcon(toolkit::TForm& owner);
  // Removes the icon from the notification area; it is gone when this returns.
  ~TCoolTrayIcon();
  TCoolTrayIcon(const TCoolTrayIcon&) = delete;
  TCoolTrayIcon& operator=(const TCoolTrayIcon&) = delete;

  // Settings, read while the owner is being built; the icon is placed as soon as it has a
  // picture.
  void SetIcon(TIcon icon);
  void SetPopupMenu(toolkit::TPopupMenu* menu);

  // The loaded step: keeps every window of the program hidden and makes sure the icon is
  // present (placing it again when it is changes nothing).
  void Loaded();

  // The system's side: tray/<system>/cool_tray_icon.h.
  class Native;

 private:
  std::unique_ptr<Native> native_;
};

}  // namespace tray
