#include "tray/linux/status_notifier_item.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <utility>

#include "tray/linux/dbus_menu_adaptor.h"
#include "tray/linux/status_notifier_item_adaptor.h"

namespace tray {

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString WatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString ItemPath = QStringLiteral("/StatusNotifierItem");
const QString MenuPath = QStringLiteral("/MenuBar");

// Asks the watcher whether a host shows its items.
QDBusMessage HostRegisteredQuery() {
  QDBusMessage query = QDBusMessage::createMethodCall(
      WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  query << WatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
  return query;
}

}  // namespace

StatusNotifierItem::StatusNotifierItem(const QIcon& icon, std::function<void()> on_context_menu)
    : bus_(QDBusConnection::sessionBus()),
      service_name_(QStringLiteral("org.kde.StatusNotifierItem-%1-1")
                        .arg(QCoreApplication::applicationPid())),
      menu_adaptor_(new DBusMenuAdaptor(&menu_object_)),
      watcher_owner_(new QDBusServiceWatcher(WatcherService, bus_,
                                             QDBusServiceWatcher::WatchForOwnerChange, this)) {
  RegisterDBusTypes();
  new StatusNotifierItemAdaptor(this, ToDBusImages(icon), QDBusObjectPath(MenuPath),
                                std::move(on_context_menu));
  if (!bus_.isConnected()) {
    SetHostPresent(false);
    return;
  }
  bus_.registerObject(ItemPath, this, QDBusConnection::ExportAdaptors);
  bus_.registerObject(MenuPath, &menu_object_, QDBusConnection::ExportAdaptors);
  if (!bus_.registerService(service_name_)) service_name_ = bus_.baseService();

  connect(watcher_owner_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& new_owner) {
            WatcherOwnerChanged(new_owner);
          });
  for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
    bus_.connect(WatcherService, WatcherPath, WatcherInterface, QString::fromLatin1(signal), this,
                 SLOT(QueryHost()));
  }

  // No blocking call here: a watcher that calls back into our item would wait for us in turn.
  if (!bus_.interface()->isServiceRegistered(WatcherService).value()) {
    SetHostPresent(false);
    return;
  }
  RegisterWithWatcher();
  QueryHost();
}

StatusNotifierItem::~StatusNotifierItem() {
  if (!bus_.isConnected()) return;
  if (service_name_ != bus_.baseService()) bus_.unregisterService(service_name_);
  bus_.unregisterObject(MenuPath);
  bus_.unregisterObject(ItemPath);
}

void StatusNotifierItem::SetMenu(QMenu* menu) {
  menu_adaptor_->SetMenu(menu);
}

void StatusNotifierItem::WatcherOwnerChanged(const QString& new_owner) {
  if (new_owner.isEmpty()) {
    SetHostPresent(false);
    return;
  }
  RegisterWithWatcher();
  QueryHost();
}

void StatusNotifierItem::RegisterWithWatcher() {
  QDBusMessage registration = QDBusMessage::createMethodCall(
      WatcherService, WatcherPath, WatcherInterface, QStringLiteral("RegisterStatusNotifierItem"));
  registration << service_name_;
  bus_.asyncCall(registration);
}

void StatusNotifierItem::QueryHost() {
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(HostRegisteredQuery()), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, &StatusNotifierItem::HostQueryAnswered);
}

void StatusNotifierItem::HostQueryAnswered(QDBusPendingCallWatcher* call) {
  const QDBusPendingReply<QDBusVariant> reply = *call;
  call->deleteLater();
  SetHostPresent(!reply.isError() && reply.value().variant().toBool());
}

void StatusNotifierItem::SetHostPresent(bool present) {
  if (host_known_ && present == host_present_) return;
  host_known_ = true;
  host_present_ = present;
  emit HostPresenceChanged();
}

}  // namespace tray
