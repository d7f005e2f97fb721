#pragma once

#include <functional>
#include <string>

struct HMENU__;
struct HWND__;

namespace app {

class TPopupMenu;

// One command of a popup menu. Its command number is unique among the live items of the
// process, so a WM_COMMAND that the menu's owner window receives finds the item by number.
// Items live on the main thread only.
class TMenuItem {
 public:
  explicit TMenuItem(std::string caption);
  // Leaves its menu first, so that the menu never offers a command that no one answers.
  ~TMenuItem();
  TMenuItem(const TMenuItem&) = delete;
  TMenuItem& operator=(const TMenuItem&) = delete;

  const std::string& Caption() const { return caption_; }
  // The lowest number that no other live item has, counting from 1.
  unsigned Command() const { return command_; }
  void SetOnClick(std::function<void()> on_click) { on_click_ = std::move(on_click); }
  void Click();

  // Clicks the live item with this command number; false when there is none.
  static bool DispatchCommand(unsigned command);

 private:
  friend class TPopupMenu;
  std::string caption_;
  unsigned command_ = 0;
  TPopupMenu* parent_ = nullptr;
  std::function<void()> on_click_;
};

// A popup menu of the system's own (CreatePopupMenu), holding its items in the order added.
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
  HMENU__* Handle() const { return menu_; }

  // Whether the component that the menu belongs to opens it by itself (true by default).
  bool AutoPopup() const { return auto_popup_; }
  void SetAutoPopup(bool auto_popup) { auto_popup_ = auto_popup; }

  // Shows the menu with its top-left corner at a screen position (the system moves it where it
  // would leave the screen) and waits until it closes; either mouse button chooses an item. The
  // owner window receives the chosen item's command as WM_COMMAND. For the menu to close on a
  // click elsewhere, a window of this thread must be the foreground window.
  void Popup(int x, int y, HWND__* owner) const;

 private:
  HMENU__* menu_ = nullptr;
  bool auto_popup_ = true;
};

}  // namespace app
