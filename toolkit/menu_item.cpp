#include "toolkit/menu_item.h"

#include "toolkit/popup_menu.h"
// The system's side, from toolkit/<system>/.
#include "native_menu_item.h"

namespace toolkit {

TMenuItem::TMenuItem(std::string caption)
    : caption_(std::move(caption)), native_(std::make_unique<Native>(*this)) {}

TMenuItem::~TMenuItem() {
  if (parent_ != nullptr) parent_->Remove(*this);
}

void TMenuItem::Click() {
  if (on_click_) on_click_();
}

}  // namespace toolkit
