#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>

#include "tray/cool_tray_icon.h"

class QMenu;

namespace tray {

class StatusNotifierItem;

// The icon on Linux. It serves both kinds of tray: where a StatusNotifierItem host runs (on the
// session bus), the icon is our own item there; otherwise, on X11, it is Qt's XEmbed icon, which
// docks into whichever tray manager owns the tray selection, now or later. Only one of the two is
// shown at a time, so a desktop that offers both shows the icon once.
class TCoolTrayIcon::Native : public QObject {
 public:
  explicit Native(toolkit::TForm& owner);
  // The item leaves the bus before the XEmbed window goes.
  ~Native() override;

  void SetIcon(TIcon icon);
  void SetPopupMenu(toolkit::TPopupMenu* menu);
  // No window of the program is ever shown on Linux: only the icon is made sure of.
  void Loaded();

 private:
  void Place();
  void UpdateXEmbedIcon();
  void IconActivated(QSystemTrayIcon::ActivationReason reason);
  void ShowMenu();

  TIcon icon_;
  QPointer<QMenu> menu_;
  std::unique_ptr<StatusNotifierItem> item_;
  std::unique_ptr<QSystemTrayIcon> xembed_icon_;
};

}  // namespace tray
