#include "toolkit/linux/native_popup_menu.h"

#include "toolkit/linux/native_menu_item.h"

namespace toolkit {

void TPopupMenu::Native::Append(TMenuItem& item) {
  addAction(&item.native());
}

void TPopupMenu::Native::Take(TMenuItem& item) {
  removeAction(&item.native());
}

}  // namespace toolkit
