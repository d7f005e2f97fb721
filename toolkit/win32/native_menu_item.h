#pragma once

#include "toolkit/menu_item.h"

namespace toolkit {

// The Windows side of a menu item: its command number, unique among the live items of the
// process, so that a WM_COMMAND that the menu's owner window receives finds the item by number.
class TMenuItem::Native {
 public:
  // Takes the lowest number that no other live item has, counting from 1.
  explicit Native(TMenuItem& item);
  // Gives the number back.
  ~Native();
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  unsigned Command() const { return command_; }

  // Clicks the live item with this command number; false when there is none.
  static bool DispatchCommand(unsigned command);

 private:
  unsigned command_;
};

}  // namespace toolkit
