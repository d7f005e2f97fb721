#include "app/win32/menus.h"

#include <windows.h>

#include <map>
#include <stdexcept>

#include "os/error_text.h"

namespace app {
namespace {

// Live items by command number. Only the main thread makes, destroys and clicks items.
std::map<unsigned, TMenuItem*>& LiveItems() {
  static std::map<unsigned, TMenuItem*> items;
  return items;
}

unsigned LowestFreeCommand() {
  unsigned command = 1;
  for (const auto& [taken, item] : LiveItems()) {
    if (taken != command) break;
    ++command;
  }
  return command;
}

[[noreturn]] void ThrowLastError(const std::string& what) {
  throw std::runtime_error(what + " " + os::ErrorText(os::Error(static_cast<int>(GetLastError()))));
}

}  // namespace

TMenuItem::TMenuItem(std::string caption)
    : caption_(std::move(caption)), command_(LowestFreeCommand()) {
  LiveItems().emplace(command_, this);
}

TMenuItem::~TMenuItem() {
  if (parent_ != nullptr) parent_->Remove(*this);
  LiveItems().erase(command_);
}

void TMenuItem::Click() {
  if (on_click_) on_click_();
}

bool TMenuItem::DispatchCommand(unsigned command) {
  const auto found = LiveItems().find(command);
  if (found == LiveItems().end()) return false;
  found->second->Click();
  return true;
}

TPopupMenu::TPopupMenu() : menu_(CreatePopupMenu()) {
  if (menu_ == nullptr) ThrowLastError("Cannot create a popup menu.");
}

TPopupMenu::~TPopupMenu() {
  for (auto& [command, item] : LiveItems()) {
    if (item->parent_ == this) item->parent_ = nullptr;
  }
  DestroyMenu(menu_);
}

void TPopupMenu::Add(TMenuItem& item) {
  if (!AppendMenuA(menu_, MF_STRING, item.command_, item.caption_.c_str())) {
    ThrowLastError("Cannot add \"" + item.caption_ + "\" to a popup menu.");
  }
  item.parent_ = this;
}

void TPopupMenu::Remove(TMenuItem& item) {
  if (item.parent_ != this) return;
  RemoveMenu(menu_, item.command_, MF_BYCOMMAND);
  item.parent_ = nullptr;
}

void TPopupMenu::Popup(int x, int y, HWND owner) const {
  TrackPopupMenu(menu_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
}

}  // namespace app
