#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>

class QMenu;

namespace tray {

class StatusNotifierItem;

// The notification-area icon: a picture with no tooltip whose right-button press opens its popup
// menu. Present from its creation until it is destroyed, and added again whenever a tray host
// (re)appears.
//
// It serves both kinds of Linux tray. Where a StatusNotifierItem host runs (on the session bus),
// the icon is our own item there; otherwise, on X11, it is Qt's XEmbed icon, which docks into
// whichever tray manager owns the tray selection, now or later. Only one of the two is shown at a
// time, so a desktop that offers both shows the icon once.
class TCoolTrayIcon : public QObject {
  Q_OBJECT

 public:
  explicit TCoolTrayIcon(QObject* owner);
  // Removes the icon from the notification area.
  ~TCoolTrayIcon() override;

  // Settings, read while the owner is being built; the icon is placed as soon as it has a picture.
  void SetIcon(const QIcon& icon);
  void SetPopupMenu(QMenu* menu);

  // The loaded step: keeps every window of the program hidden and makes sure the icon is present.
  void Loaded();

 private:
  void Place();
  void UpdateXEmbedIcon();
  void IconActivated(QSystemTrayIcon::ActivationReason reason);
  void ShowMenu();

  QIcon icon_;
  QPointer<QMenu> menu_;
  std::unique_ptr<StatusNotifierItem> item_;
  std::unique_ptr<QSystemTrayIcon> xembed_icon_;
};

}  // namespace tray
