#pragma once

#include <cstdint>

#include "tray/win32/program_icon.h"

struct HWND__;

namespace app {
class TForm;
class TPopupMenu;
}  // namespace app

namespace tray {

// The notification-area icon: a picture with an empty tip, whose right-button press opens its
// popup menu; every other mouse action on it does nothing. It keeps every window of the program
// hidden, is present from the moment it has its picture until it is destroyed, and is added
// again when the notification area is made anew (the "TaskbarCreated" message, which it hears
// through a hook on the application window). When the system refuses to add, change or remove
// the icon, nothing is reported and nothing is retried.
//
// It has a hidden top-level window of its own (class TCoolTrayIconWindow) that receives the
// mouse actions on the icon, whose identifier there is 1. All of it lives on the main thread.
class TCoolTrayIcon {
 public:
  // Makes the icon's window and hooks the owner's application window. Throws
  // std::runtime_error when the system refuses the window.
  explicit TCoolTrayIcon(app::TForm& owner);
  // Removes the icon from the notification area, then releases its window and the hook.
  ~TCoolTrayIcon();
  TCoolTrayIcon(const TCoolTrayIcon&) = delete;
  TCoolTrayIcon& operator=(const TCoolTrayIcon&) = delete;

  // Settings, read while the owner is being built; the icon is placed as soon as it has a
  // picture.
  void SetIcon(IconHandle icon);
  void SetPopupMenu(app::TPopupMenu* menu) { menu_ = menu; }

  // The loaded step: the application will not show its main form, its own window is hidden,
  // and the icon is made sure of (an add that finds it present changes nothing).
  void Loaded();

 private:
  static std::intptr_t WindowProc(HWND__* window, unsigned message, std::uintptr_t wparam,
                                  std::intptr_t lparam);
  std::intptr_t WndProc(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
  void ApplicationMessage(unsigned message);

  void Place();
  bool NotifyShell(unsigned long action) const;
  void PopupAtCursor();

  app::TForm& owner_;
  HWND__* window_ = nullptr;
  unsigned taskbar_created_ = 0;
  IconHandle icon_;
  app::TPopupMenu* menu_ = nullptr;
  bool placed_ = false;
  bool popping_up_ = false;
};

}  // namespace tray
