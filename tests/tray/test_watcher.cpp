/*
 * Serves the watcher's D-Bus interface from inside the test process and records what registers.
 * The constructor exports the object, takes the well-known name and announces a host if there is
 * one; afterwards calls from the bus arrive as slots while the main loop runs. The destructor
 * gives the connection up, and the name with it.
 */
#include "test_watcher.h"

#include <QDBusConnectionInterface>
#include <QUuid>
#include <stdexcept>

namespace tray_test {

// The random part keeps connection names apart, so each instance gets a connection of its own. The
// members are initialized in declaration order, and bus_ needs connection_name_.
TestWatcher::TestWatcher(const QString& bus_address, bool with_host)
    : connection_name_(QStringLiteral("watcher-") + QUuid::createUuid().toString()),
      bus_(QDBusConnection::connectToBus(bus_address, connection_name_)),
      host_(with_host) {
  if (!bus_.isConnected()) throw std::runtime_error("watcher: no bus");
  // Exported before the name is taken, so a program that reacts to the new owner finds the object
  // in place.
  bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                          QDBusConnection::ExportAllProperties);
  if (!bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))
    throw std::runtime_error("watcher: name taken");
  if (host_) emit StatusNotifierHostRegistered();
}

void TestWatcher::RegisterHost() {
  host_ = true;
  emit StatusNotifierHostRegistered();
}

TestWatcher::~TestWatcher() {
  bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
  QDBusConnection::disconnectFromBus(connection_name_);
}

void TestWatcher::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
  // A path alone names an object on the caller's own connection.
  const QString item = service.startsWith(u'/') ? message.service() : service;
  // Repeats are kept here but not in items_: registering twice gives two registrations and one
  // item.
  registrations_.append(item);
  if (!items_.contains(item)) items_.append(item);
  emit StatusNotifierItemRegistered(item);
}

void TestWatcher::RegisterStatusNotifierHost(const QString&) {}

}  // namespace tray_test
