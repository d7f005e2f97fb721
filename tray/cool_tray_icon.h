#pragma once

#include <QIcon>
#include <QObject>

class QMenu;

namespace tray {

// The notification-area icon: a picture with no tooltip whose right-button press opens its popup
// menu. Present from its creation until it is destroyed, and added again whenever a tray host
// (re)appears.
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
};

}  // namespace tray
