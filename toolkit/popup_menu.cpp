#include "toolkit/popup_menu.h"

#include <algorithm>

#include "toolkit/menu_item.h"
// The system's side, from toolkit/<system>/.
#include "native_popup_menu.h"

namespace toolkit {

TPopupMenu::TPopupMenu() : native_(std::make_unique<Native>()) {}

TPopupMenu::~TPopupMenu() {
  for (TMenuItem* item : items_) item->parent_ = nullptr;
}

void TPopupMenu::Add(TMenuItem& item) {
  native_->Append(item);
  item.parent_ = this;
  items_.push_back(&item);
}

void TPopupMenu::Remove(TMenuItem& item) {
  if (item.parent_ != this) return;
  native_->Take(item);
  item.parent_ = nullptr;
  std::erase(items_, &item);
}

}  // namespace toolkit
