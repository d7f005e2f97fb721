/*
 * Builds a throwaway desktop for tray tests: a temporary folder, an Xvfb server, a D-Bus session
 * bus and an X connection for looking at the screen. The tray, the program under test and named
 * companions then run as child processes in an environment that points to these. Tests wait
 * through WaitUntil(), which keeps Qt's events moving, and find the program's windows by walking
 * the X window tree for its PID. Everything is stopped in the reverse order of need.
 */
#include "desktop_session.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/artifacts.h"
#include "tests/support/xcb_queries.h"
#include "tests/support/xvfb.h"

namespace tray_test {

namespace {

constexpr int StopTimeoutMs = 5000;
constexpr int CommandTimeoutMs = 10000;
// A window mapped for less time than this can slip between two samples.
constexpr int TopLevelSampleMs = 25;
// How long the same icon window must stay docked to count as settled.
constexpr int DockSettleMs = 1400;

// Reads at most 32 values. A missing property, another type or a format other than 32 bits gives
// an empty list.
std::vector<uint32_t> CardinalProperty(xcb_connection_t* x, xcb_window_t window, xcb_atom_t name,
                                       xcb_atom_t type) {
  std::vector<uint32_t> values;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(x, xcb_get_property(x, 0, window, name, type, 0, 32), nullptr);
  if (reply != nullptr && reply->format == 32) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    // The length is in bytes: 4 bytes make one value.
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

}  // namespace

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. Events are processed between tests, which lets timers fire and process states change while
// a test waits.
bool WaitUntil(const std::function<bool()>& condition, int timeout_ms, int poll_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, poll_ms);
    QThread::msleep(poll_ms);
  }
  return true;
}

void Pause(int period_ms) {
  // The condition never holds, so the full period passes, with events handled throughout, unlike
  // in a plain sleep.
  WaitUntil([] { return false; }, period_ms);
}

DesktopSession::DesktopSession() {
  if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
  StartXvfb();
  bus_ = Start(
      QStringLiteral("dbus-daemon"),
      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
       QStringLiteral("--address=unix:path=") + dir_.filePath(QStringLiteral("bus"))});
  // The daemon prints its address on standard output, so the first full line both shows that it is
  // up and says where to reach it.
  if (!WaitUntil([this] { return bus_->canReadLine(); }, StartTimeoutMs))
    throw std::runtime_error("dbus-daemon did not start: " + Log(QStringLiteral("dbus-daemon")));
  bus_address_ = QString::fromLatin1(bus_->readLine()).trimmed();

  x_ = xcb_connect(display_.toLatin1().constData(), nullptr);
  // xcb_connect does not return null on failure; the error has to be asked of the connection.
  if (xcb_connection_has_error(x_)) throw std::runtime_error("cannot reach Xvfb");
}

void DesktopSession::StartXvfb() {
  xvfb_ =
      std::make_unique<test_support::Xvfb>(dir_.filePath(QStringLiteral("Xvfb.log")).toStdString());
  if (xvfb_->Display().empty())
    throw std::runtime_error("Xvfb did not start: " + Log(QStringLiteral("Xvfb")));
  display_ = QString::fromStdString(xvfb_->Display());
}

// Gives an empty string when the log cannot be opened, so it can be added to an error message as
// it is.
std::string DesktopSession::Log(const QString& program) const {
  QFile log(dir_.filePath(program + ".log"));
  return log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string();
}

DesktopSession::~DesktopSession() {
  // The sampler goes first, as it uses both the program and the X connection. The clients follow,
  // and the bus and the X server go last, so that nothing loses its server while it is still
  // shutting down.
  top_level_sampler_.stop();
  Stop(program_);
  for (auto& [name, companion] : companions_) Stop(companion);
  Stop(trayer_);
  if (x_ != nullptr) xcb_disconnect(x_);
  Stop(bus_);
  xvfb_.reset();
}

QProcessEnvironment DesktopSession::Environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Left in place, these could lead a child to the desktop of the user who runs the tests, or to
  // another Qt platform.
  for (const char* name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM", "XAUTHORITY",
                           "SESSION_MANAGER", "XDG_CURRENT_DESKTOP"}) {
    environment.remove(QString::fromLatin1(name));
  }
  // Given explicitly: with DISPLAY set and no address, the D-Bus library would start a bus.
  environment.insert(QStringLiteral("DISPLAY"), display_);
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_address_);
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
  // Home and the XDG folders lie in the temporary folder, which keeps the user's own settings out
  // of the tests and unchanged by them.
  environment.insert(QStringLiteral("HOME"), dir_.path());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir_.filePath(QStringLiteral("cache")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
  return environment;
}

QProcess& DesktopSession::StartCompanion(const QString& name, const QString& program,
                                         const QStringList& arguments,
                                         const QProcessEnvironment& extra) {
  // A name used before has its process stopped first. For a new name the lookup makes an empty
  // entry, which Stop() ignores.
  Stop(companions_[name]);
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment environment = Environment();
  // Inserted last, so the caller's values win over the session's.
  environment.insert(extra);
  process->setProcessEnvironment(environment);
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(dir_.filePath(name + ".log"), QIODevice::Append);
  process->start(program, arguments);
  if (!process->waitForStarted(StartTimeoutMs))
    throw std::runtime_error(("cannot start " + program).toStdString());
  // Stored after a successful start; when the start fails, the entry stays empty.
  companions_[name] = std::move(process);
  return *companions_[name];
}

void DesktopSession::StopCompanion(const QString& name) {
  const auto found = companions_.find(name);
  if (found != companions_.end()) Stop(found->second);
}

bool DesktopSession::CompanionRunning(const QString& name) const {
  const auto found = companions_.find(name);
  // A stopped companion keeps its entry with a null pointer, hence the middle test.
  return found != companions_.end() && found->second && found->second->state() == QProcess::Running;
}

std::unique_ptr<QProcess> DesktopSession::Start(const QString& program,
                                                const QStringList& arguments) {
  auto process = std::make_unique<QProcess>();
  // Environment() needs the display, so the session's variables apply once Xvfb has given its
  // number.
  if (!display_.isEmpty()) process->setProcessEnvironment(Environment());
  // Standard output stays readable, as the bus address is read from it, while errors go to the log
  // file.
  process->setProcessChannelMode(QProcess::SeparateChannels);
  // Named after the file alone: /a/b/tool logs to tool.log, which is the name that Log() is given.
  // Appending keeps the output of earlier starts.
  process->setStandardErrorFile(dir_.filePath(QFileInfo(program).fileName() + ".log"),
                                QIODevice::Append);
  process->start(program, arguments);
  if (!process->waitForStarted(StartTimeoutMs))
    throw std::runtime_error(("cannot start " + program).toStdString());
  return process;
}

// Asks the process to end, and kills it if it is still there after StopTimeoutMs. The pointer is
// null afterwards, so a second call does nothing.
void DesktopSession::Stop(std::unique_ptr<QProcess>& process) {
  if (!process) return;
  if (process->state() != QProcess::NotRunning) {
    process->terminate();
    if (!process->waitForFinished(StopTimeoutMs)) {
      process->kill();
      process->waitForFinished(StopTimeoutMs);
    }
  }
  process.reset();
}

// Returns when the process has started, which does not mean that its tray already accepts icons.
void DesktopSession::StartTrayer() {
  trayer_ = Start(QStringLiteral("trayer"),
                  {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                   QStringLiteral("left"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                   QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--height"),
                   QStringLiteral("32")});
}

void DesktopSession::StopTrayer() {
  Stop(trayer_);
}

void DesktopSession::StartProgram() {
  program_ = Start(QStringLiteral(CTRAY_TRAY_PROGRAM), {});
  // Once set here, the flag stays set, so a window that came and went is still known later. The
  // timer fires while events are processed, as in WaitUntil().
  QObject::connect(&top_level_sampler_, &QTimer::timeout, [this] {
    if (ProgramRunning() && MappedTopLevel()) top_level_seen_ = true;
  });
  top_level_sampler_.start(TopLevelSampleMs);
}

std::string DesktopSession::ProgramLog() const {
  return Log(QFileInfo(QStringLiteral(CTRAY_TRAY_PROGRAM)).fileName());
}

qint64 DesktopSession::ProgramPid() const {
  // 0 stands for no process, and WindowsOfProcess() answers it with an empty list.
  return program_ ? program_->processId() : 0;
}

bool DesktopSession::ProgramRunning() const {
  return program_ && program_->state() == QProcess::Running;
}

// Needs an earlier StartProgram(). No value means that the time ran out or that the program
// crashed; an exit code is given for a normal exit alone.
std::optional<int> DesktopSession::WaitForProgramExit(int timeout_ms) {
  if (!WaitUntil([this] { return !ProgramRunning(); }, timeout_ms)) return std::nullopt;
  if (program_->exitStatus() != QProcess::NormalExit) return std::nullopt;
  return program_->exitCode();
}

bool DesktopSession::Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessEnvironment(Environment());
  process.start(program, arguments);
  // This wait runs no event loop, so the top-level sampler pauses meanwhile. A program that cannot
  // be started also ends up here and gives false.
  if (!process.waitForFinished(CommandTimeoutMs)) {
    process.kill();
    process.waitForFinished(StopTimeoutMs);
    return false;
  }
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void DesktopSession::Screenshot(const QString& name) {
  Run(QStringLiteral("import"),
      {QStringLiteral("-window"), QStringLiteral("root"),
       QString::fromStdString(test_support::ArtifactPath(name.toStdString() + ".png"))});
}

QImage DesktopSession::ScreenImage() const {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x_)).data;
  xcb_get_image_reply_t* reply =
      xcb_get_image_reply(x_,
                          xcb_get_image(x_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                        screen->width_in_pixels, screen->height_in_pixels, ~0u),
                          nullptr);
  if (reply == nullptr) return {};
  // Xvfb's 24-bit screen comes as 32 bits a pixel, in the order of QImage's RGB32.
  const QImage image(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels,
                     QImage::Format_RGB32);
  // The first image merely points into the reply, so a deep copy is made before the reply is
  // freed.
  QImage copy = image.copy();
  std::free(reply);
  return copy;
}

// Walks the whole window tree with a stack of its own and keeps the windows whose _NET_WM_PID is
// the given one. Direct children of the root are marked as top-level, deeper ones are not.
std::vector<ProgramWindow> DesktopSession::WindowsOfProcess(qint64 process_pid) const {
  std::vector<ProgramWindow> found;
  const auto pid = static_cast<uint32_t>(process_pid);
  if (pid == 0) return found;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;
  const xcb_atom_t pid_atom = test_support::InternedAtom(x_, "_NET_WM_PID");

  std::vector<std::pair<xcb_window_t, bool>> pending;
  for (const xcb_window_t child : test_support::ChildWindows(x_, root))
    pending.emplace_back(child, true);
  while (!pending.empty()) {
    const auto [window, top_level] = pending.back();
    pending.pop_back();
    // Children are added before the owner is tested, because a docked icon sits inside a window
    // that belongs to another process.
    for (const xcb_window_t child : test_support::ChildWindows(x_, window))
      pending.emplace_back(child, false);
    const std::vector<uint32_t> owner = CardinalProperty(x_, window, pid_atom, XCB_ATOM_CARDINAL);
    if (owner.empty() || owner.front() != pid) continue;

    ProgramWindow seen;
    seen.window = window;
    seen.top_level = top_level;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(x_, xcb_get_window_attributes(x_, window), nullptr);
    // Viewable means that the window and all its ancestors are mapped. The reply is null if the
    // window has gone since it was listed.
    seen.viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    seen.override_redirect = attributes != nullptr && attributes->override_redirect != 0;
    std::free(attributes);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(x_, xcb_get_geometry(x_, window), nullptr);
    // Geometry gives a position relative to the parent, so the window's origin is translated to
    // the root: an icon at 0,0 in a parent at 10,4 is seen at 10,4.
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        x_, xcb_translate_coordinates(x_, window, root, 0, 0), nullptr);
    if (geometry != nullptr && origin != nullptr) {
      seen.x = origin->dst_x;
      seen.y = origin->dst_y;
      seen.width = geometry->width;
      seen.height = geometry->height;
    }
    std::free(geometry);
    std::free(origin);
    found.push_back(seen);
  }
  return found;
}

// Docking moves the icon's window into the tray's, so it is no longer a direct child of the root.
std::optional<ProgramWindow> DesktopSession::DockedIcon() const {
  for (const ProgramWindow& window : ProgramWindows()) {
    if (!window.top_level && window.viewable) return window;
  }
  return std::nullopt;
}

// Waits until one and the same window has been docked for DockSettleMs without a break. An icon
// docked at 0 ms and replaced at 1000 ms settles at 2400 ms at the earliest.
std::optional<ProgramWindow> DesktopSession::SettledDockedIcon(int timeout_ms) const {
  std::optional<ProgramWindow> icon;
  unsigned docked_window = 0;
  QElapsedTimer docked_for;
  const bool settled = WaitUntil(
      [&] {
        icon = DockedIcon();
        // A vanished icon or a new window id restarts the clock. The starting id 0 matches no real
        // window, so the first icon starts it too.
        if (!icon || icon->window != docked_window) {
          docked_window = icon ? icon->window : 0;
          docked_for.start();
          return false;
        }
        return docked_for.elapsed() >= DockSettleMs;
      },
      timeout_ms);
  return settled ? icon : std::nullopt;
}

std::optional<ProgramWindow> DesktopSession::OpenMenu() const {
  for (const ProgramWindow& window : ProgramWindows()) {
    // Popup menus set override-redirect to bypass the window manager, which tells them from
    // ordinary windows.
    if (window.top_level && window.viewable && window.override_redirect) return window;
  }
  return std::nullopt;
}

// Looks for an ordinary window on the screen, leaving out menus and the docked icon; the sampler
// relies on this.
std::optional<ProgramWindow> DesktopSession::MappedTopLevel() const {
  for (const ProgramWindow& window : ProgramWindows()) {
    if (window.top_level && window.viewable && !window.override_redirect) return window;
  }
  return std::nullopt;
}

}  // namespace tray_test
