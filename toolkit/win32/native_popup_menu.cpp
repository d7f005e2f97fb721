#include "toolkit/win32/native_popup_menu.h"

#include <windows.h>

#include "toolkit/menu_item.h"
#include "toolkit/win32/native_menu_item.h"
#include "toolkit/win32/object_window.h"

namespace toolkit {

TPopupMenu::Native::Native() : menu_(CreatePopupMenu()) {
  if (menu_ == nullptr) ThrowLastError("Cannot create a popup menu.");
}

TPopupMenu::Native::~Native() {
  DestroyMenu(menu_);
}

void TPopupMenu::Native::Append(const TMenuItem& item) {
  if (!AppendMenuA(menu_, MF_STRING, item.native().Command(), item.Caption().c_str())) {
    ThrowLastError("Cannot add \"" + item.Caption() + "\" to a popup menu.");
  }
}

void TPopupMenu::Native::Take(const TMenuItem& item) {
  RemoveMenu(menu_, item.native().Command(), MF_BYCOMMAND);
}

void TPopupMenu::Native::Popup(int x, int y, HWND owner) const {
  TrackPopupMenu(menu_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
}

}  // namespace toolkit
