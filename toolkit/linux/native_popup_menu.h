#pragma once

#include <QMenu>

#include "toolkit/popup_menu.h"

namespace toolkit {

class TMenuItem;

// The Linux side of a popup menu: Qt's menu, holding the items' actions.
class TPopupMenu::Native : public QMenu {
 public:
  void Append(TMenuItem& item);
  void Take(TMenuItem& item);
};

}  // namespace toolkit
