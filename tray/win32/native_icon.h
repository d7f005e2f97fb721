#pragma once

struct HICON__;

#include "tray/icon.h"

namespace tray {

// An icon handle of the system's, destroyed with the last copy.
class TIcon::Native {
 public:
  explicit Native(HICON__* icon) : icon_(icon) {}
  ~Native();
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  HICON__* Handle() const { return icon_; }

 private:
  HICON__* icon_;
};

}  // namespace tray
