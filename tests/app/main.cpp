#include <gtest/gtest.h>

#include <cstdlib>

#include "app/linux/application.h"
#include "app/linux/display_platform.h"
#include "os/posix/termination_signals.h"

// One application object for the whole run, as in the program; the tests reach it through qApp.
// The termination signals are set up first, as the program does, before any thread exists.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  os::Result<os::TerminationSignals> termination_signals = os::TerminationSignals::Watch();
  if (!termination_signals) return EXIT_FAILURE;
  app::ChooseDisplayPlatform();
  app::TApplication application(argc, argv);
  application.WatchTerminationSignals(*termination_signals);
  return RUN_ALL_TESTS();
}
