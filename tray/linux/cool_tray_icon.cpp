#include "tray/linux/cool_tray_icon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

#include "tray/linux/status_notifier_item.h"

namespace tray {

TCoolTrayIcon::TCoolTrayIcon(QObject* owner) : QObject(owner) {}

// The item leaves the bus before the XEmbed window goes; both are gone when this returns.
TCoolTrayIcon::~TCoolTrayIcon() {
  item_.reset();
  xembed_icon_.reset();
}

void TCoolTrayIcon::SetIcon(const QIcon& icon) {
  icon_ = icon;
  Place();
}

void TCoolTrayIcon::SetPopupMenu(QMenu* menu) {
  menu_ = menu;
  if (item_) item_->SetMenu(menu);
}

void TCoolTrayIcon::Loaded() {
  if (auto* window = qobject_cast<QWidget*>(parent())) window->hide();
  Place();
}

void TCoolTrayIcon::Place() {
  if (icon_.isNull()) return;
  if (!item_) {
    item_ = std::make_unique<StatusNotifierItem>(icon_, [this] { ShowMenu(); });
    item_->SetMenu(menu_);
    connect(item_.get(), &StatusNotifierItem::HostPresenceChanged, this,
            &TCoolTrayIcon::UpdateXEmbedIcon);
  }
  UpdateXEmbedIcon();
}

// Qt decides once per process, when its first tray icon is made, whether to put it on a
// StatusNotifierItem host or to dock it by XEmbed. The icon is therefore made only while no such
// host shows our own item, which pins Qt to XEmbed; from then on it is merely shown or hidden.
void TCoolTrayIcon::UpdateXEmbedIcon() {
  if (!item_->HostKnown()) return;
  const bool wanted = !item_->HostPresent();
  if (!xembed_icon_) {
    if (!wanted || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    xembed_icon_ = std::make_unique<QSystemTrayIcon>(icon_);
    connect(xembed_icon_.get(), &QSystemTrayIcon::activated, this, &TCoolTrayIcon::IconActivated);
  }
  xembed_icon_->setVisible(wanted);
}

// Qt reports the right-button press as a context request, before the release; every other
// button and the double-click are left alone.
void TCoolTrayIcon::IconActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::Context) ShowMenu();
}

void TCoolTrayIcon::ShowMenu() {
  if (!menu_ || menu_->isVisible()) return;
  menu_->popup(QCursor::pos());
}

}  // namespace tray
