#pragma once

#include "toolkit/popup_menu.h"

struct HMENU__;
struct HWND__;

namespace toolkit {

class TMenuItem;

// The Windows side of a popup menu: a menu of the system's own (CreatePopupMenu).
class TPopupMenu::Native {
 public:
  // Throws std::runtime_error when the system has no menu to give.
  Native();
  ~Native();
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  HMENU__* Handle() const { return menu_; }
  // Appends the item's command. Throws std::runtime_error when the system refuses it.
  void Append(const TMenuItem& item);
  void Take(const TMenuItem& item);

  // Shows the menu with its top-left corner at a screen position (the system moves it where it
  // would leave the screen) and waits until it closes; either mouse button chooses an item. The
  // owner window receives the chosen item's command as WM_COMMAND. For the menu to close on a
  // click elsewhere, a window of this thread must be the foreground window.
  void Popup(int x, int y, HWND__* owner) const;

 private:
  HMENU__* menu_ = nullptr;
};

}  // namespace toolkit
