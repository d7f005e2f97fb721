#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app/failure_report.h"
#include "os/posix/termination_signals.h"
#include "tests/app/main_loop.h"
#include "toolkit/application.h"
#include "toolkit/linux/display_platform.h"
#include "toolkit/linux/native_application.h"

namespace app_test {
namespace {

toolkit::TApplication* the_application = nullptr;

}  // namespace

toolkit::TApplication& Application() {
  return *the_application;
}

}  // namespace app_test

// One application object for the whole run, with the program's failure policy, as in the
// program. The termination signals are set up first, as the program does, before any thread
// exists.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  os::Result<os::TerminationSignals> termination_signals = os::TerminationSignals::Watch();
  if (!termination_signals) return EXIT_FAILURE;
  toolkit::ChooseDisplayPlatform();
  toolkit::TApplication application(argc, argv, app::ProgramFailurePolicy());
  application.native().WatchTerminationSignals(*termination_signals);
  app_test::the_application = &application;
  return RUN_ALL_TESTS();
}
