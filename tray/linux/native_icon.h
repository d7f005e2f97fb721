#pragma once

#include <QIcon>

#include "tray/icon.h"

namespace tray {

// Qt's icon, in all the sizes it was given.
class TIcon::Native {
 public:
  explicit Native(QIcon icon) : icon_(std::move(icon)) {}
  const QIcon& Icon() const { return icon_; }

 private:
  QIcon icon_;
};

}  // namespace tray
