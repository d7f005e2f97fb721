#include "app/linux/application.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QEvent>
#include <QTimer>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>

#include "app/abort.h"
#include "http/id_exception.h"
#include "tests/app/event_target.h"

namespace app {
namespace {

constexpr int LoopLimitMs = 5000;
constexpr int LoopStuck = 99;

TApplication& Application() {
  return *static_cast<TApplication*>(QCoreApplication::instance());
}

// Runs the main loop until it ends by itself; a loop that does not end within the limit is
// ended with LoopStuck, so a broken Terminate fails the test instead of hanging it.
int RunBounded() {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(LoopStuck); });
  guard.start(LoopLimitMs);
  return Application().Run();
}

using app_test::EventTarget;

TEST(TApplication, TitleComesFromTheProgramFile) {
  EXPECT_EQ(Application().Title().toStdString(), "app_tests");
}

TEST(TApplication, OffscreenMeansNoDesktop) {
  EXPECT_FALSE(Application().HasDesktop());
}

TEST(TApplication, TerminateBeforeRunEndsTheLoopAtOnce) {
  Application().Terminate();
  EXPECT_EQ(RunBounded(), 0);
}

TEST(TApplication, FailureInAnEventIsReportedAndTheLoopGoesOn) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    std::string expected_pattern;  // of standard error, as there is no desktop
  };
  const Case cases[] = {
      {"common failure", [] { throw std::runtime_error("Invalid pointer operation"); },
       "app_tests: Invalid pointer operation\\.\n"},
      {"ends with !", [] { throw std::runtime_error("x!"); }, "app_tests: x!\n"},
      {"silent abort", [] { throw EAbort(); }, ""},
      {"listener failure", [] { throw http::EIdCouldNotBindSocket(); },
       "app_tests: Could not bind socket\\. Address and port are already in use\\.\n"},
      {"not a common failure", [] { throw 42; },
       "Application Error: Exception int in module [^ ]+ at [0-9A-F]{8}\\.\n\n"},
  };
  for (const Case& c : cases) {
    bool went_on = false;
    EventTarget failing(c.raise);
    EventTarget next([&went_on] {
      went_on = true;
      Application().Terminate();
    });
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&next, new QEvent(QEvent::User));
    testing::internal::CaptureStderr();
    const int exit_code = RunBounded();
    const std::string error_output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exit_code, 0) << c.what;
    EXPECT_TRUE(went_on) << c.what;
    EXPECT_TRUE(std::regex_match(error_output, std::regex(c.expected_pattern)))
        << c.what << ": " << error_output;
  }
}

TEST(TApplication, TerminationSignalsEndTheLoopLikeQuit) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    // Blocked in every thread since start-up: it waits on the descriptor for the loop.
    ASSERT_EQ(kill(getpid(), signal_number), 0);
    EXPECT_EQ(RunBounded(), 0) << strsignal(signal_number);
  }
}

class FailingForm : public QObject {
 public:
  explicit FailingForm(TApplication&) { throw http::EIdCouldNotBindSocket(); }
};

TEST(TApplication, FailedFormPassesItsFailureOnUnchanged) {
  QObject* main_form = Application().MainForm();
  EXPECT_THROW(Application().CreateForm<FailingForm>(), http::EIdCouldNotBindSocket);
  EXPECT_EQ(Application().MainForm(), main_form);
}

}  // namespace
}  // namespace app
