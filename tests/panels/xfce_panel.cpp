#include "xfce_panel.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <stdexcept>

namespace panel_test {

namespace {

constexpr int XfconfStartMs = 30000;
constexpr int PanelStartMs = 60000;
constexpr int PanelStopMs = 20000;

const QString PanelName = QStringLiteral("xfce4-panel");
const QString XfconfName = QStringLiteral("xfconfd");
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// One panel on the top edge (p=6), across the screen, holding the notification area alone.
constexpr char Settings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

// The session's bus was started with the test's own environment, so nothing may be left for it
// to start on demand: no accessibility bus, no settings service, and xfconfd is started here.
QProcessEnvironment Quiet() {
  QProcessEnvironment environment;
  environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
  environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
  return environment;
}

}  // namespace

XfcePanel::XfcePanel(tray_test::DesktopSession& session)
    : session_(session),
      connection_name_(QStringLiteral("xfce-panel-test:") + session.Folder()),
      bus_(QDBusConnection::connectToBus(session.BusAddress(), connection_name_)) {
  WriteSettings();
  session_.StartCompanion(
      XfconfName, QStringLiteral("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"), {}, Quiet());
  if (!tray_test::WaitUntil([this] { return OnBus(QStringLiteral("org.xfce.Xfconf")); },
                            XfconfStartMs))
    throw std::runtime_error("xfconfd did not come up");
}

XfcePanel::~XfcePanel() {
  QDBusConnection::disconnectFromBus(connection_name_);
}

void XfcePanel::WriteSettings() const {
  const QString folder =
      session_.Folder() + QStringLiteral("/config/xfce4/xfconf/xfce-perchannel-xml");
  QDir().mkpath(folder);
  QFile file(folder + QStringLiteral("/xfce4-panel.xml"));
  if (!file.open(QIODevice::WriteOnly) || file.write(Settings) < 0)
    throw std::runtime_error("cannot write the panel's settings");
}

bool XfcePanel::Start() {
  // Without the check for a window manager the panel would first wait for one in vain.
  session_.StartCompanion(PanelName, QStringLiteral("xfce4-panel"),
                          {QStringLiteral("--disable-wm-check")}, Quiet());
  return tray_test::WaitUntil([this] { return OnBus(WatcherService); }, PanelStartMs);
}

bool XfcePanel::Stop() {
  session_.StopCompanion(PanelName);
  return tray_test::WaitUntil([this] { return !OnBus(WatcherService); }, PanelStopMs);
}

bool XfcePanel::OnBus(const QString& name) const {
  return bus_.interface()->isServiceRegistered(name).value();
}

QString XfcePanel::Introspect(const QString& service, const QString& path) const {
  const QDBusMessage reply = bus_.call(QDBusMessage::createMethodCall(
      service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
      QStringLiteral("Introspect")));
  return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString()
                                                    : QString();
}

QStringList XfcePanel::RegisteredItems() const {
  QDBusInterface watcher(WatcherService, QStringLiteral("/StatusNotifierWatcher"), WatcherService,
                         bus_);
  return watcher.property("RegisteredStatusNotifierItems").toStringList();
}

}  // namespace panel_test
