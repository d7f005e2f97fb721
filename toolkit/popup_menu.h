#pragma once

#include <memory>
#include <vector>

namespace toolkit {

class TMenuItem;

// A popup menu holding its items in the order added. The component that it belongs to opens it.
class TPopupMenu {
 public:
  // Throws std::runtime_error when the system has no menu to give.
  TPopupMenu();
  // The items still in it are only detached: they belong to their owner, not to the menu.
  ~TPopupMenu();
  TPopupMenu(const TPopupMenu&) = delete;
  TPopupMenu& operator=(const TPopupMenu&) = delete;

  // Appends the item. Throws std::runtime_error when the system refuses it.
  void Add(TMenuItem& item);
  void Remove(TMenuItem& item);

  // The system's side of the menu: toolkit/<system>/native_popup_menu.h.
  class Native;
  Native& native() const { return *native_; }

 private:
  std::unique_ptr<Native> native_;
  std::vector<TMenuItem*> items_;
};

}  // namespace toolkit
