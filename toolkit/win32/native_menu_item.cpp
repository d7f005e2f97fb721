#include "toolkit/win32/native_menu_item.h"

#include <map>

namespace toolkit {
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

}  // namespace

TMenuItem::Native::Native(TMenuItem& item) : command_(LowestFreeCommand()) {
  LiveItems().emplace(command_, &item);
}

TMenuItem::Native::~Native() {
  LiveItems().erase(command_);
}

bool TMenuItem::Native::DispatchCommand(unsigned command) {
  const auto found = LiveItems().find(command);
  if (found == LiveItems().end()) return false;
  found->second->Click();
  return true;
}

}  // namespace toolkit
