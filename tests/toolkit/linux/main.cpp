#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "os/linux/termination_signals.h"
#include "tests/toolkit/main_loop.h"
#include "toolkit/application.h"
#include "toolkit/linux/display_platform.h"
#include "toolkit/linux/native_application.h"

// One application object for the whole run, with the program's failure policy, as in the
// program. The termination signals are set up first, as the program does, before any thread
// exists.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  os::Result<os::TerminationSignals> termination_signals = os::TerminationSignals::Watch();
  if (!termination_signals) return EXIT_FAILURE;
  toolkit::ChooseDisplayPlatform();
  toolkit_test::TestApplication application(argc, argv);
  toolkit_test::Application().native().WatchTerminationSignals(*termination_signals);
  return RUN_ALL_TESTS();
}
