#pragma once

#include <QDBusConnection>
#include <QRect>
#include <QString>
#include <QStringList>

#include "tests/tray/desktop_session.h"

namespace panel_test {

// xfce4-panel on the tray tests' desktop: one panel along the top edge that holds only the
// notification area, its settings served by an xfconfd of the session's own.
class XfcePanel {
 public:
  static constexpr int SizePx = 32;
  // The notification area's default icon size.
  static constexpr int IconSizePx = 22;

  // Writes the panel's settings into the session's folder and starts xfconfd on its bus.
  explicit XfcePanel(tray_test::DesktopSession& session);
  ~XfcePanel();
  XfcePanel(const XfcePanel&) = delete;
  XfcePanel& operator=(const XfcePanel&) = delete;

  // Starts the panel; true once its StatusNotifierWatcher is on the bus.
  bool Start();
  // Ends the panel (and its plugin's process with it); true once its watcher has left the bus.
  bool Stop();

  // Where the panel lies on the screen, with room for its border.
  static QRect Strip() { return QRect(0, 0, 800, SizePx + 4); }

  bool OnBus(const QString& name) const;
  // What the object at `path` of `service` tells of itself; empty when it does not answer.
  QString Introspect(const QString& service, const QString& path) const;
  // The items that the panel's watcher knows, as it names them.
  QStringList RegisteredItems() const;

 private:
  void WriteSettings() const;

  tray_test::DesktopSession& session_;
  QString connection_name_;
  QDBusConnection bus_;
};

}  // namespace panel_test
