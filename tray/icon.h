#pragma once

#include <memory>

namespace tray {

// A picture for the notification area: Qt's icon on Linux, an icon resource of the program file
// on Windows, loaded at whatever size the notification area draws (tray/<system>/native_icon.h).
// Copies share the one picture.
class TIcon {
 public:
  class Native;
  TIcon() = default;
  explicit TIcon(std::shared_ptr<const Native> native) : native_(std::move(native)) {}

  bool Empty() const { return native_ == nullptr; }
  const Native& native() const { return *native_; }

 private:
  std::shared_ptr<const Native> native_;
};

// The program's picture: one opaque square design in 16, 32 and 48 pixels (32 bits a pixel),
// built into the program file. Used as the tray icon (and on Linux as the window icon). Throws
// std::runtime_error when the program file has no such picture.
TIcon ProgramIcon();

}  // namespace tray
