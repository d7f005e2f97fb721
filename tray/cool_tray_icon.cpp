#include "tray/cool_tray_icon.h"

// Placeholder until the tray room lands: a component with no picture in its place in the orders
// of creation, loading and teardown.
namespace tray {

TCoolTrayIcon::TCoolTrayIcon(QObject* owner) : QObject(owner) {}
TCoolTrayIcon::~TCoolTrayIcon() = default;
void TCoolTrayIcon::SetIcon(const QIcon&) {}
void TCoolTrayIcon::SetPopupMenu(QMenu*) {}
void TCoolTrayIcon::Loaded() {}

}  // namespace tray
