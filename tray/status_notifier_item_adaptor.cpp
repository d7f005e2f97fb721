#include "tray/status_notifier_item_adaptor.h"

#include <utility>

namespace tray {

TStatusNotifierItemAdaptor::TStatusNotifierItemAdaptor(QObject* item, TDBusImageList pictures,
                                                       QDBusObjectPath menu,
                                                       std::function<void()> on_context_menu)
    : QDBusAbstractAdaptor(item),
      pictures_(std::move(pictures)),
      menu_(std::move(menu)),
      on_context_menu_(std::move(on_context_menu)) {}

void TStatusNotifierItemAdaptor::ContextMenu(int, int) {
  on_context_menu_();
}

// Clicks with the left or middle button and the wheel are not the menu's; they do nothing.
void TStatusNotifierItemAdaptor::Activate(int, int) {}
void TStatusNotifierItemAdaptor::SecondaryActivate(int, int) {}
void TStatusNotifierItemAdaptor::Scroll(int, const QString&) {}

}  // namespace tray
