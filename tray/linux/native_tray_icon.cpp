#include "tray/linux/native_tray_icon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <algorithm>

#include "toolkit/linux/native_form.h"
#include "toolkit/linux/native_popup_menu.h"
#include "tray/linux/native_icon.h"
#include "tray/linux/status_notifier_item.h"

namespace tray {

namespace {

// Where a menu of `size` opens for a click at `pointer` on `screen` (its available area): with
// its top-left corner at the pointer where it fits so. Where it does not, it goes wholly to the
// left of the pointer, or wholly above it, rather than being merely slid back onto the screen:
// then a second click where the first was, meant to close the menu, does not choose an item.
QPoint MenuPosition(QPoint pointer, QSize size, const QRect& screen) {
  QPoint position = pointer;
  if (pointer.x() + size.width() > screen.right() + 1) position.setX(pointer.x() - size.width());
  if (pointer.y() + size.height() > screen.bottom() + 1) position.setY(pointer.y() - size.height());
  position.setX(std::clamp(position.x(), screen.left(),
                           std::max(screen.left(), screen.right() + 1 - size.width())));
  position.setY(std::clamp(position.y(), screen.top(),
                           std::max(screen.top(), screen.bottom() + 1 - size.height())));
  return position;
}

}  // namespace

TCoolTrayIcon::Native::Native(toolkit::TForm& owner) : QObject(&owner.native()) {}

TCoolTrayIcon::Native::~Native() {
  item_.reset();
  xembed_icon_.reset();
}

void TCoolTrayIcon::Native::SetIcon(TIcon icon) {
  icon_ = std::move(icon);
  Place();
}

void TCoolTrayIcon::Native::SetPopupMenu(toolkit::TPopupMenu* menu) {
  menu_ = menu != nullptr ? &menu->native() : nullptr;
  if (item_) item_->SetMenu(menu_);
}

void TCoolTrayIcon::Native::Loaded() {
  Place();
}

void TCoolTrayIcon::Native::Place() {
  if (icon_.Empty() || icon_.native().Icon().isNull()) return;
  if (!item_) {
    item_ = std::make_unique<StatusNotifierItem>(icon_.native().Icon(), [this] { ShowMenu(); });
    item_->SetMenu(menu_);
    connect(item_.get(), &StatusNotifierItem::HostPresenceChanged, this,
            &TCoolTrayIcon::Native::UpdateXEmbedIcon);
  }
  UpdateXEmbedIcon();
}

// Qt decides once per process, when its first tray icon is made, whether to put it on a
// StatusNotifierItem host or to dock it by XEmbed. The icon is therefore made only while no such
// host shows our own item, which pins Qt to XEmbed; from then on it is merely shown or hidden.
void TCoolTrayIcon::Native::UpdateXEmbedIcon() {
  if (!item_->HostKnown()) return;
  const bool wanted = !item_->HostPresent();
  if (!xembed_icon_) {
    if (!wanted || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    xembed_icon_ = std::make_unique<QSystemTrayIcon>(icon_.native().Icon());
    connect(xembed_icon_.get(), &QSystemTrayIcon::activated, this,
            &TCoolTrayIcon::Native::IconActivated);
  }
  xembed_icon_->setVisible(wanted);
}

// Qt reports the right-button press as a context request, before the release; every other
// button and the double-click are left alone.
void TCoolTrayIcon::Native::IconActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::Context) ShowMenu();
}

void TCoolTrayIcon::Native::ShowMenu() {
  if (!menu_ || menu_->isVisible()) return;
  const QPoint pointer = QCursor::pos();
  const QScreen* screen = QGuiApplication::screenAt(pointer);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  menu_->popup(screen != nullptr
                   ? MenuPosition(pointer, menu_->sizeHint(), screen->availableGeometry())
                   : pointer);
}

}  // namespace tray
