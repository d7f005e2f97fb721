/*
 * Runs a headless sway compositor and its clients as an unprivileged user, beside a session bus
 * that the tests' own user shares with them. The constructor's steps depend on each other: the
 * user's folder holds the bus socket and the configurations, the bus address goes into sway's
 * environment, and sway's socket name into that of the pointer and the clients. The processes are
 * started as companions of the given session, which must outlive this object. Tests then drive the
 * pointer, start the program and poll pictures of the screen taken with grim.
 */
#include "sway_desktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "tests/support/artifacts.h"

namespace panel_test {

namespace {

constexpr int StartTimeoutMs = 30000;
constexpr int ScreenTimeoutMs = 10000;
constexpr int StopTimeoutMs = 5000;
constexpr int ScreenPollMs = 150;
// `nobody`: no user of the tests' own is needed, nor made.
constexpr uid_t CompositorUser = 65534;
constexpr gid_t CompositorGroup = 65534;

// Arguments for setpriv, which switches the user and group and then runs the program. Clearing the
// groups drops the supplementary ones of the caller, and the double dash keeps setpriv from
// reading the program's options as its own.
QStringList AsCompositorUser(const QString& program, const QStringList& arguments) {
  return QStringList{QStringLiteral("--reuid=%1").arg(CompositorUser),
                     QStringLiteral("--regid=%1").arg(CompositorGroup),
                     QStringLiteral("--clear-groups"), QStringLiteral("--"), program} +
         arguments;
}

// A session bus that lets every user in: the program (root) and the compositor's clients
// (`nobody`) meet on it.
QByteArray BusConfiguration(const QString& socket) {
  // Without the rule for any user, a session bus accepts only connections from the user it runs
  // as, and the compositor's clients would be turned away.
  return QStringLiteral(
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n"
             "  <type>session</type>\n"
             "  <listen>unix:path=%1</listen>\n"
             "  <auth>EXTERNAL</auth>\n"
             "  <policy context=\"default\">\n"
             "    <allow user=\"*\"/>\n"
             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
             "    <allow eavesdrop=\"true\"/>\n"
             "    <allow own=\"*\"/>\n"
             "  </policy>\n"
             "</busconfig>\n")
      .arg(socket)
      .toUtf8();
}

// HEADLESS-1 is the name wlroots gives the first output of its headless backend. With Xwayland
// disabled, clients can connect only as Wayland ones.
QByteArray SwayConfiguration() {
  return QByteArrayLiteral(
      "output HEADLESS-1 resolution 800x600 position 0 0\n"
      "xwayland disable\n");
}

// The socket that sway made in its runtime folder (`wayland-N`, beside its lock file).
QString WaylandSocket(const QString& folder) {
  // QDir lists sockets only with the System filter. The lock file matches the same pattern, so it
  // is skipped by its ending.
  for (const QString& name :
       QDir(folder).entryList({QStringLiteral("wayland-*")}, QDir::System | QDir::Files)) {
    if (!name.endsWith(QStringLiteral(".lock"))) return name;
  }
  return {};
}

}  // namespace

SwayDesktop::SwayDesktop(tray_test::DesktopSession& session) : session_(session) {
  MakeUserFolder();
  StartBus();
  StartSway();
  // The user's variables are inserted last, so they replace the session's of the same name.
  QProcessEnvironment environment = session_.Environment();
  environment.insert(UserEnvironment());
  pointer_ = std::make_unique<SwayVirtualPointer>(environment, ScreenSize);
}

QString SwayDesktop::UserFolder() const {
  return session_.Folder() + QStringLiteral("/sway-user");
}

// The result depends on how far the constructor has come: the bus address is empty before
// StartBus, and WAYLAND_DISPLAY is left out until StartSway has found the socket. Sway itself is
// therefore started without it.
QProcessEnvironment SwayDesktop::UserEnvironment() const {
  QProcessEnvironment environment;
  const QString folder = UserFolder();
  environment.insert(QStringLiteral("HOME"), folder);
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_address_);
  if (!wayland_display_.isEmpty())
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland_display_);
  environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
  // No accessibility bus here; without this GTK asks the bus for one and warns.
  environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
  return environment;
}

// The user must reach its folder through the session's, which is the tests' own (mode 0700).
void SwayDesktop::MakeUserFolder() {
  const QString folder = UserFolder();
  // Mode 0711 lets other users pass through the session's folder without listing it. The user's
  // own folder is 0700 because it also serves as XDG_RUNTIME_DIR, which must be private to its
  // owner. Giving it to another user needs root.
  if (::chmod(session_.Folder().toLocal8Bit().constData(), 0711) != 0 || !QDir().mkpath(folder) ||
      ::chown(folder.toLocal8Bit().constData(), CompositorUser, CompositorGroup) != 0 ||
      ::chmod(folder.toLocal8Bit().constData(), 0700) != 0) {
    throw std::runtime_error("cannot make a folder for the compositor's user");
  }
}

// Makes missing parent folders, so `name` may hold a path such as config/bus.conf. The files
// belong to the tests' user, not to the compositor's.
QString SwayDesktop::WriteFile(const QString& name, const QByteArray& contents) const {
  const QString path = UserFolder() + QStringLiteral("/") + name;
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
    throw std::runtime_error(("cannot write " + path).toStdString());
  return path;
}

void SwayDesktop::StartBus() {
  const QString socket = UserFolder() + QStringLiteral("/bus");
  const QString configuration =
      WriteFile(QStringLiteral("config/bus.conf"), BusConfiguration(socket));
  // With --nofork the daemon stays the very process that the session started, rather than leaving
  // a background child behind.
  session_.StartCompanion(
      QStringLiteral("bus-for-all"), QStringLiteral("dbus-daemon"),
      {QStringLiteral("--config-file=") + configuration, QStringLiteral("--nofork")});
  // The socket file appears once the daemon listens. The address is stored only after that, so
  // later steps get one that can be connected to.
  if (!tray_test::WaitUntil([&] { return QFileInfo::exists(socket); }, StartTimeoutMs))
    throw std::runtime_error("the shared session bus did not start");
  bus_address_ = QStringLiteral("unix:path=") + socket;
}

void SwayDesktop::StartSway() {
  const QString configuration = WriteFile(QStringLiteral("config/sway.conf"), SwayConfiguration());
  QProcessEnvironment environment = UserEnvironment();
  // These let sway run without a display, input devices or a GPU: a virtual output, no demand for
  // libinput devices, and drawing on the CPU.
  environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
  environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
  environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
  session_.StartCompanion(
      QStringLiteral("sway"), QStringLiteral("setpriv"),
      AsCompositorUser(QStringLiteral("sway"), {QStringLiteral("-c"), configuration}), environment);
  const QString folder = UserFolder();
  // The socket's name is chosen by sway, so the folder is polled until one turns up and the name
  // is then read from it.
  if (!tray_test::WaitUntil([&] { return !WaylandSocket(folder).isEmpty(); }, StartTimeoutMs))
    throw std::runtime_error("sway did not start");
  wayland_display_ = WaylandSocket(folder);
}

// The client runs as the compositor's user and finds both sway and the bus through
// UserEnvironment, which is complete only after StartSway.
void SwayDesktop::StartClient(const QString& name, const QString& program,
                              const QStringList& arguments) {
  session_.StartCompanion(name, QStringLiteral("setpriv"), AsCompositorUser(program, arguments),
                          UserEnvironment());
}

// Unlike StartClient, this does not go through setpriv, so the program keeps the tests' user. The
// environment given here names the shared bus and no Wayland display. An unset or empty variable
// selects the built-in program path.
void SwayDesktop::StartProgram() {
  const QString other = qEnvironmentVariable("CTRAY_PANEL_TEST_PROGRAM");
  QProcessEnvironment environment;
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_address_);
  // The session holds the process; program_ only points to it.
  program_ = &session_.StartCompanion(QStringLiteral("program"),
                                      other.isEmpty() ? QStringLiteral(CTRAY_TRAY_PROGRAM) : other,
                                      {}, environment);
}

bool SwayDesktop::ProgramRunning() const {
  return program_ != nullptr && program_->state() == QProcess::Running;
}

// No value covers three cases: still running at the timeout, never started, or ended by a crash. A
// program that was never started counts as not running, so the wait ends at once.
std::optional<int> SwayDesktop::WaitForProgramExit(int timeout_ms) {
  if (!tray_test::WaitUntil([this] { return !ProgramRunning(); }, timeout_ms)) return std::nullopt;
  if (program_ == nullptr || program_->exitStatus() != QProcess::NormalExit) return std::nullopt;
  return program_->exitCode();
}

// A log that cannot be opened reads as empty, the same as a program that wrote nothing.
std::string SwayDesktop::ProgramLog() const {
  QFile log(session_.Folder() + QStringLiteral("/program.log"));
  return log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string();
}

bool SwayDesktop::IntrospectProgram() const {
  if (!ProgramRunning()) return false;
  // The item's bus name is built from the PID and the number 1: for PID 1234 it is
  // org.kde.StatusNotifierItem-1234-1.
  const QString service =
      QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(program_->processId());
  bool answered = true;
  {
    // The inner scope destroys this handle before disconnectFromBus, since the connection closes
    // only when no QDBusConnection object refers to it any more.
    QDBusConnection bus = QDBusConnection::connectToBus(bus_address_, QStringLiteral("introspect"));
    for (const QString& path :
         {QStringLiteral("/StatusNotifierItem"), QStringLiteral("/MenuBar")}) {
      const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
          service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
          QStringLiteral("Introspect")));
      // Both paths are called even if the first fails, and one failure makes the result false.
      answered = answered && reply.type() == QDBusMessage::ReplyMessage;
    }
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("introspect"));
  return answered;
}

// Moves the pointer to the middle of the width, 10 px above the bottom edge, and returns that
// point so that a caller can leave it out of comparisons.
QPoint SwayDesktop::ParkPointer() {
  const QPoint parked(ScreenSize.width() / 2, ScreenSize.height() - 10);
  pointer_->MoveTo(parked);
  return parked;
}

QImage SwayDesktop::Screen() const {
  QProcess grim;
  QProcessEnvironment environment = session_.Environment();
  environment.insert(UserEnvironment());
  grim.setProcessEnvironment(environment);
  grim.start(QStringLiteral("grim"),
             {QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
  // This also fails when grim could not be started. The process is killed and waited for before
  // its QProcess is destroyed, and the caller gets a null image.
  if (!grim.waitForFinished(ScreenTimeoutMs)) {
    grim.kill();
    grim.waitForFinished(StopTimeoutMs);
    return {};
  }
  // Output that is not a readable PPM gives a null image here too.
  return QImage::fromData(grim.readAllStandardOutput(), "PPM")
      .convertToFormat(QImage::Format_RGB32);
}

std::optional<QImage> SwayDesktop::WaitForScreen(const std::function<bool(const QImage&)>& wanted,
                                                 int timeout_ms) const {
  QImage screen;
  const bool seen = tray_test::WaitUntil(
      [&] {
        // `wanted` is not called with a null image, so a failed capture just leads to another try.
        // On success `screen` still holds the very picture that was accepted.
        screen = Screen();
        if (!screen.isNull() && wanted(screen)) return true;
        tray_test::Pause(ScreenPollMs);
        return false;
      },
      timeout_ms);
  return seen ? std::optional<QImage>(screen) : std::nullopt;
}

void SwayDesktop::Screenshot(const QString& name) const {
  // A null image saves nothing, and the failure is not reported.
  Screen().save(QString::fromStdString(test_support::ArtifactPath(name.toStdString() + ".png")));
}

}  // namespace panel_test
