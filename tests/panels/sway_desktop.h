#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sway_virtual_pointer.h"
#include "tests/tray/desktop_session.h"

namespace panel_test {

// A headless sway on the tray tests' desktop, with the program under test on a session bus that
// the compositor's clients share with it. sway will not run as root, so the compositor and its
// clients run as the unprivileged user `nobody`, in a folder of their own that is their HOME,
// runtime and configuration folder; the program runs as the tests do, on the session's Xvfb,
// its icon reaching the compositor's bar over the bus alone.
class SwayDesktop {
 public:
  static constexpr QSize ScreenSize{800, 600};

  explicit SwayDesktop(tray_test::DesktopSession& session);

  // The folder of the compositor's user, and the environment its clients get.
  QString UserFolder() const;
  QProcessEnvironment UserEnvironment() const;

  // Writes a file of the user's folder (`name` relative to it, folders made); its path.
  QString WriteFile(const QString& name, const QByteArray& contents) const;

  // Starts a client of the compositor (a bar) as its user, known to the session by `name`.
  void StartClient(const QString& name, const QString& program, const QStringList& arguments);

  // The program under test, or the one named by CTRAY_PANEL_TEST_PROGRAM (an older build, to
  // compare).
  void StartProgram();
  bool ProgramRunning() const;
  // The program's exit code once it ended; none when it did not end in time or crashed.
  std::optional<int> WaitForProgramExit(int timeout_ms);
  std::string ProgramLog() const;
  // Reads the program's item and menu descriptions on the bus, as some hosts do first (and as
  // waybar does not): what the program leaves off them it tells on its standard error. True if
  // both came.
  bool IntrospectProgram() const;

  SwayVirtualPointer& Pointer() { return *pointer_; }
  // Moves the pointer where it covers neither a bar nor a menu; where that is.
  QPoint ParkPointer();

  // The compositor's output as it is now; a null image if it could not be read.
  QImage Screen() const;
  // The first output, looked at a few times a second, on which `wanted` holds; none if none did
  // within `timeout_ms`.
  std::optional<QImage> WaitForScreen(const std::function<bool(const QImage&)>& wanted,
                                      int timeout_ms) const;
  // Saves the output as a PNG under the build folder's test-artifacts/.
  void Screenshot(const QString& name) const;

 private:
  void MakeUserFolder();
  void StartBus();
  void StartSway();

  tray_test::DesktopSession& session_;
  QString bus_address_;
  QString wayland_display_;
  QProcess* program_ = nullptr;
  std::unique_ptr<SwayVirtualPointer> pointer_;
};

}  // namespace panel_test
