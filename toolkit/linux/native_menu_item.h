#pragma once

#include <QAction>

#include "toolkit/menu_item.h"

namespace toolkit {

// The Linux side of a menu item: Qt's action, whose triggering clicks the item.
class TMenuItem::Native : public QAction {
 public:
  explicit Native(TMenuItem& item);
};

}  // namespace toolkit
