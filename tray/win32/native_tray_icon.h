#pragma once

#include <cstdint>

#include "toolkit/win32/object_window.h"
#include "tray/cool_tray_icon.h"
#include "tray/win32/icon_size.h"

namespace tray {

// The icon on Windows: Shell_NotifyIconA, with a hidden top-level window of its own (class
// TCoolTrayIconWindow) that receives the mouse actions on the icon, whose identifier there is 1.
// It hears "TaskbarCreated" through a hook on the application window. The notification area is
// handed the picture drawn for its small-icon size, and handed it anew when that size changes.
class TCoolTrayIcon::Native : public toolkit::ObjectWindow {
 public:
  // Makes the icon's window and hooks the owner's application window. Throws
  // std::runtime_error when the system refuses the window.
  explicit Native(toolkit::TForm& owner);
  // Removes the icon from the notification area, then releases its window and the hook.
  ~Native();

  void SetIcon(TIcon icon);
  void SetPopupMenu(toolkit::TPopupMenu* menu) { menu_ = menu; }
  // The application will not show its main form, its own window is hidden, and the icon is
  // made sure of (an add that finds it present changes nothing).
  void Loaded();

 protected:
  std::intptr_t WindowMessage(unsigned message, std::uintptr_t wparam,
                              std::intptr_t lparam) override;

 private:
  std::intptr_t IconWindowMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
  void ApplicationMessage(unsigned message);

  void Place();
  // Whether the small-icon size changed, and the picture can be had at the new one.
  bool TakeSmallIconSize();
  bool NotifyShell(unsigned long action) const;
  void PopupAtCursor();

  toolkit::TForm& owner_;
  unsigned taskbar_created_ = 0;
  TIcon icon_;
  IconSize icon_size_;
  toolkit::TPopupMenu* menu_ = nullptr;
  bool placed_ = false;
  bool popping_up_ = false;
};

}  // namespace tray
