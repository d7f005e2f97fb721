#include "toolkit/linux/native_menu_item.h"

#include <QString>

namespace toolkit {

TMenuItem::Native::Native(TMenuItem& item) : QAction(QString::fromStdString(item.Caption())) {
  connect(this, &QAction::triggered, this, [&item] { item.Click(); });
}

}  // namespace toolkit
