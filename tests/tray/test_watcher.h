#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

namespace tray_test {

// A StatusNotifierWatcher of our own that is also the one host: it owns
// org.kde.StatusNotifierWatcher on its own connection to the given bus and records every item
// that registers. A new instance is a new owner of the name, as when a desktop's tray restarts.
class TestWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

 public:
  // `with_host`: whether a host is registered from the start.
  explicit TestWatcher(const QString& bus_address, bool with_host = true);
  ~TestWatcher() override;

  QStringList RegisteredStatusNotifierItems() const { return items_; }
  bool IsStatusNotifierHostRegistered() const { return host_; }
  // A host registers with the watcher, which tells the items.
  void RegisterHost();
  int ProtocolVersion() const { return 0; }

  // The bus names that registered items, in order (a repeated registration is listed again).
  const QStringList& Registrations() const { return registrations_; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
  void RegisterStatusNotifierHost(const QString& service);

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  QString connection_name_;
  QDBusConnection bus_;
  bool host_;
  QStringList items_;
  QStringList registrations_;
};

}  // namespace tray_test
