#pragma once

#include <functional>
#include <memory>
#include <string>

namespace toolkit {

class TPopupMenu;

// One command of a popup menu. Items live on the main thread only.
class TMenuItem {
 public:
  // `caption` marks its access key with "&", as in "&Quit".
  explicit TMenuItem(std::string caption);
  // Leaves its menu first, so that the menu never offers a command that no one answers.
  ~TMenuItem();
  TMenuItem(const TMenuItem&) = delete;
  TMenuItem& operator=(const TMenuItem&) = delete;

  const std::string& Caption() const { return caption_; }
  void SetOnClick(std::function<void()> on_click) { on_click_ = std::move(on_click); }
  // What choosing the item in its menu does.
  void Click();

  // The system's side of the item: toolkit/<system>/native_menu_item.h.
  class Native;
  Native& native() const { return *native_; }

 private:
  friend class TPopupMenu;
  std::string caption_;
  TPopupMenu* parent_ = nullptr;
  std::function<void()> on_click_;
  std::unique_ptr<Native> native_;
};

}  // namespace toolkit
