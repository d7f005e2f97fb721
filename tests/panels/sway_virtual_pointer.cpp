/*
 * Runs the sway_pointer helper as a child process and talks to it in lines: one step out, one
 * answer back. The constructor returns only after the helper's "ready"; MoveTo and Click then go
 * through Step, which blocks for the answer and throws on anything but "done".
 */
#include "sway_virtual_pointer.h"

#include <stdexcept>

#include "tests/tray/desktop_session.h"

namespace panel_test {

namespace {

constexpr int StepTimeoutMs = 10000;
constexpr int StopTimeoutMs = 5000;

}  // namespace

SwayVirtualPointer::SwayVirtualPointer(const QProcessEnvironment& environment, QSize screen) {
  device_.setProcessEnvironment(environment);
  // Only standard output carries answers; the helper's error messages go to the test's own
  // standard error.
  device_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  device_.start(QStringLiteral(CTRAY_SWAY_POINTER),
                {QString::number(screen.width()), QString::number(screen.height())});
  if (!device_.waitForStarted(StepTimeoutMs))
    throw std::runtime_error("cannot start the virtual pointer");
  if (Answer() != "ready") throw std::runtime_error("the virtual pointer did not come");
}

SwayVirtualPointer::~SwayVirtualPointer() {
  // End of input ends the helper's read loop, so it destroys its device and exits by itself; it is
  // killed only if that takes over 5 s.
  device_.closeWriteChannel();
  if (!device_.waitForFinished(StopTimeoutMs)) {
    device_.kill();
    device_.waitForFinished(StopTimeoutMs);
  }
}

void SwayVirtualPointer::MoveTo(QPoint where) {
  Step(QStringLiteral("move %1 %2").arg(where.x()).arg(where.y()));
}

void SwayVirtualPointer::Click(const QString& button) {
  Step(QStringLiteral("click ") + button);
}

// Each step is answered once the compositor has it, so the next one never overtakes it.
void SwayVirtualPointer::Step(const QString& step) {
  device_.write((step + QStringLiteral("\n")).toLatin1());
  if (Answer() != "done")
    throw std::runtime_error(("the virtual pointer failed: " + step).toStdString());
}

// The device's next line; empty if none came in time.
QByteArray SwayVirtualPointer::Answer() {
  // On a timeout the empty result equals neither "ready" nor "done", so the callers throw.
  if (!tray_test::WaitUntil([this] { return device_.canReadLine(); }, StepTimeoutMs)) return {};
  return device_.readLine().trimmed();
}

}  // namespace panel_test
