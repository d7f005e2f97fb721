#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace test_support {
class Xvfb;
}  // namespace test_support

namespace tray_test {

constexpr int StartTimeoutMs = 10000;
constexpr int ReactionTimeoutMs = 5000;
constexpr int QuietPeriodMs = 700;

// Runs the main loop until `condition` holds or `timeout_ms` has passed; returns the condition.
// It is checked every `poll_ms` (conditions that read the whole screen want a longer period).
bool WaitUntil(const std::function<bool()>& condition, int timeout_ms, int poll_ms = 10);
// Runs the main loop for `period_ms`.
void Pause(int period_ms);

// A window of the program under test, as the X server sees it.
struct ProgramWindow {
  unsigned window = 0;
  bool top_level = false;  // a child of the root window
  bool viewable = false;
  bool override_redirect = false;  // a popup, such as a menu, that no window manager handles
  int x = 0, y = 0, width = 0, height = 0;  // on the screen
};

// One headless desktop of our own: Xvfb on a free display, a private session bus, and on request
// trayer (an XEmbed tray) and the program under test. Every process is ended by its PID when the
// session goes; every wait is bounded.
class DesktopSession {
 public:
  DesktopSession();
  ~DesktopSession();

  const QString& BusAddress() const { return bus_address_; }
  const QString& Display() const { return display_; }

  void StartTrayer();
  void StopTrayer();

  // Another program of the desktop (a panel, a compositor), started on our display and bus with
  // `extra` on top of the session's environment; known by `name` until it is stopped. Its
  // standard error goes to `<name>.log` in the session's folder.
  QProcess& StartCompanion(const QString& name, const QString& program,
                           const QStringList& arguments,
                           const QProcessEnvironment& extra = QProcessEnvironment());
  void StopCompanion(const QString& name);
  bool CompanionRunning(const QString& name) const;

  // The session's own folder: HOME, XDG_CONFIG_HOME (`config/`) and XDG_RUNTIME_DIR lie in it.
  QString Folder() const { return dir_.path(); }
  // The environment every program of the session gets: our display, bus and folders.
  QProcessEnvironment Environment() const;

  void StartProgram();
  qint64 ProgramPid() const;
  // What the program has written to its standard error so far.
  std::string ProgramLog() const;
  bool ProgramRunning() const;
  // Waits for the program to end; its exit code, or none when it did not end in time or crashed.
  std::optional<int> WaitForProgramExit(int timeout_ms);

  // Runs a command on our display and bus (xdotool, import); true if it ended with code 0.
  bool Run(const QString& program, const QStringList& arguments);
  bool Xdotool(const QStringList& arguments) { return Run(QStringLiteral("xdotool"), arguments); }
  // Saves the whole screen as a PNG under the build folder's test-artifacts/.
  void Screenshot(const QString& name);
  // The screen as it is now, read straight from the X server.
  QImage ScreenImage() const;

  std::vector<ProgramWindow> ProgramWindows() const { return WindowsOfProcess(ProgramPid()); }
  // The windows of any process of the desktop (a panel's own menus), by its _NET_WM_PID.
  std::vector<ProgramWindow> WindowsOfProcess(qint64 pid) const;
  // The program's window docked in a tray: viewable, and not a child of the root window.
  std::optional<ProgramWindow> DockedIcon() const;
  // The docked icon once it has stayed the same window for a while: Qt may dock the icon, take it
  // out and dock it anew in its first second. None if it did not settle within `timeout_ms`.
  std::optional<ProgramWindow> SettledDockedIcon(int timeout_ms) const;
  // The open popup menu: a viewable override-redirect top-level window of the program.
  std::optional<ProgramWindow> OpenMenu() const;
  // A viewable top-level window that a window manager would handle (and list in a taskbar).
  std::optional<ProgramWindow> MappedTopLevel() const;
  // Whether such a window was seen at any time since the program started: the window tree is
  // sampled whenever the tests wait.
  bool TopLevelEverMapped() const { return top_level_seen_; }

 private:
  // Xvfb on a display that it picks itself, started again when it clashes with another.
  void StartXvfb();
  // What the program wrote to its standard error.
  std::string Log(const QString& program) const;
  std::unique_ptr<QProcess> Start(const QString& program, const QStringList& arguments);
  static void Stop(std::unique_ptr<QProcess>& process);

  QTemporaryDir dir_;
  std::unique_ptr<test_support::Xvfb> xvfb_;
  std::unique_ptr<QProcess> bus_;
  std::unique_ptr<QProcess> trayer_;
  std::unique_ptr<QProcess> program_;
  std::map<QString, std::unique_ptr<QProcess>> companions_;
  QString display_;
  QString bus_address_;
  xcb_connection_t* x_ = nullptr;
  QTimer top_level_sampler_;
  bool top_level_seen_ = false;
};

}  // namespace tray_test
