#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class QMenu;

namespace tray {

class DBusMenuAdaptor;

// Our icon as a StatusNotifierItem on the session bus, with its menu as com.canonical.dbusmenu.
// It registers with the org.kde.StatusNotifierWatcher now and again whenever that name gets a new
// owner (the tray host restarted, or arrived late). Refusals are neither reported nor retried.
// Everything runs on the main thread.
class StatusNotifierItem : public QObject {
  Q_OBJECT

 public:
  // Places the item on the bus. `on_context_menu` runs when a host asks for the context menu.
  StatusNotifierItem(const QIcon& icon, std::function<void()> on_context_menu);
  // Leaves the bus name first, which makes every host drop the item.
  ~StatusNotifierItem() override;

  void SetMenu(QMenu* menu);

  // Whether a watcher with at least one host is there, so that hosts show our item. Unknown
  // until the watcher has first answered (or is known to be absent).
  bool HostKnown() const { return host_known_; }
  bool HostPresent() const { return host_present_; }

 signals:
  // The host came or went, or its presence became known.
  void HostPresenceChanged();

 private slots:
  void QueryHost();

 private:
  void WatcherOwnerChanged(const QString& new_owner);
  void RegisterWithWatcher();
  void HostQueryAnswered(QDBusPendingCallWatcher* call);
  void SetHostPresent(bool present);

  QDBusConnection bus_;
  QString service_name_;
  QObject menu_object_;
  DBusMenuAdaptor* menu_adaptor_;
  QDBusServiceWatcher* watcher_owner_;
  bool host_known_ = false;
  bool host_present_ = false;
};

}  // namespace tray
