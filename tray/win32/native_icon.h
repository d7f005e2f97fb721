#pragma once

#include <map>

struct HICON__;

#include "os/error.h"
#include "tray/icon.h"
#include "tray/win32/icon_size.h"

namespace tray {

// An icon resource of the program file, loaded once for each size asked of it; the handles are
// destroyed with the last copy.
class TIcon::Native {
 public:
  explicit Native(const wchar_t* resource_name) : resource_name_(resource_name) {}
  ~Native();
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  // The picture at this size: the resource's own picture of that size where it has one, else its
  // next larger one scaled down; the system's error when it cannot load it.
  os::Result<HICON__*> Handle(IconSize size) const;

 private:
  const wchar_t* resource_name_;
  mutable std::map<IconSize, HICON__*> loaded_;
};

}  // namespace tray
