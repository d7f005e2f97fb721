#include "tray/linux/status_notifier_item_adaptor.h"

#include <utility>

namespace tray {

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(QObject* item, DBusImageList pictures,
                                                     QDBusObjectPath menu,
                                                     std::function<void()> on_context_menu)
    : QDBusAbstractAdaptor(item),
      pictures_(std::move(pictures)),
      menu_(std::move(menu)),
      on_context_menu_(std::move(on_context_menu)) {}

void StatusNotifierItemAdaptor::ContextMenu(int, int) {
  on_context_menu_();
}

// Clicks with the left or middle button and the wheel are not the menu's; they do nothing.
void StatusNotifierItemAdaptor::Activate(int, int) {}
void StatusNotifierItemAdaptor::SecondaryActivate(int, int) {}
void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}
void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString&) {}

}  // namespace tray
