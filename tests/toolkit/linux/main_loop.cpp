#include "tests/toolkit/main_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <utility>

#include "toolkit/linux/native_application.h"

namespace toolkit_test {
namespace {

constexpr int LoopLimitMs = 20000;

// Runs one action inside the handling of an event, then goes.
class EventTarget : public QObject {
 public:
  explicit EventTarget(std::function<void()> action) : action_(std::move(action)) {}
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    deleteLater();
    action_();
    return true;
  }

 private:
  std::function<void()> action_;
};

}  // namespace

int RunBounded() {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(LoopStuck); });
  guard.start(LoopLimitMs);
  return Application().Run();
}

void PostToMainLoop(std::function<void()> action) {
  QCoreApplication::postEvent(new EventTarget(std::move(action)), new QEvent(QEvent::User));
}

// Offscreen, no box is ever open.
void PostOnceNoReportShows(std::function<void()> action) {
  PostToMainLoop(std::move(action));
}

// Offscreen, so every report goes to standard error.
class ShownReports::Watch {};

ShownReports::ShownReports() {
  testing::internal::CaptureStderr();
}

ShownReports::~ShownReports() = default;

std::string ShownReports::Take() {
  return testing::internal::GetCapturedStderr();
}

}  // namespace toolkit_test
