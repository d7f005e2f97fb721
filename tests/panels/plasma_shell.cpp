// plasmashell with its default layout (one panel along the bottom edge, holding the system tray),
// outside a Plasma session: the StatusNotifierWatcher, which the session's kded5 would load, is
// loaded on request.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <stdexcept>

#include "qt_panel_host.h"

namespace panel_test {

namespace {

constexpr int PanelHeightPx = 44;
constexpr int IconPx = 22;
// kded5 builds its caches on its first start in a new home, which takes long on a busy machine.
constexpr int ServicesTimeoutMs = 60000;

bool NameOnBus(const QDBusConnection& bus, const char* name) {
  return bus.interface()->isServiceRegistered(QString::fromLatin1(name));
}

void LoadWatcher(const QDBusConnection& bus) {
  QDBusMessage load =
      QDBusMessage::createMethodCall(QStringLiteral("org.kde.kded5"), QStringLiteral("/kded"),
                                     QStringLiteral("org.kde.kded5"), QStringLiteral("loadModule"));
  load << QStringLiteral("statusnotifierwatcher");
  const QDBusMessage reply = bus.call(load, QDBus::Block, ServicesTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage)
    throw std::runtime_error("kded5 did not load the watcher: " +
                             reply.errorMessage().toStdString());
}

void StartWatcher(tray_test::DesktopSession& session) {
  session.StartCompanion(QStringLiteral("kded5"), QStringLiteral("kded5"), {});
  const QString connection = QStringLiteral("plasma-services-") + session.Folder();
  {
    const QDBusConnection bus = QDBusConnection::connectToBus(session.BusAddress(), connection);
    if (!tray_test::WaitUntil([&] { return NameOnBus(bus, "org.kde.kded5"); }, ServicesTimeoutMs))
      throw std::runtime_error("kded5 did not come on the bus");
    LoadWatcher(bus);
    if (!NameOnBus(bus, "org.kde.StatusNotifierWatcher"))
      throw std::runtime_error("kded5 loaded no StatusNotifierWatcher");
  }
  QDBusConnection::disconnectFromBus(connection);
}

qint64 StartShell(tray_test::DesktopSession& session) {
  return session.StartCompanion(QStringLiteral("plasmashell"), QStringLiteral("plasmashell"), {})
      .processId();
}

}  // namespace

QtPanelHost PlasmaShell() {
  return {"PlasmaShell", QRect(0, 600 - PanelHeightPx, 800, PanelHeightPx),
          IconPx,        StartWatcher,
          StartShell,    "plasmashell"};
}

}  // namespace panel_test
