/*
 * Runs the desktop tests against an X server of their own. The environment has to be complete
 * before the platform is chosen and the application object is made, because Qt reads it then.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/support/xvfb.h"
#include "tests/toolkit/main_loop.h"
#include "toolkit/application.h"
#include "toolkit/linux/display_platform.h"

// The application object on a real X display: a private Xvfb, no session bus to autolaunch.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  char pattern[] = "/tmp/ctray-app-desktop-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  // Stays 1 when the server does not start, so a run without tests counts as failed.
  int result = 1;
  {
    // Declared before the application object and so destroyed after it.
    const test_support::Xvfb x(folder + "/xvfb.log");
    if (x.Display().empty()) {
      std::cerr << "Xvfb did not start\n";
    } else {
      setenv("DISPLAY", x.Display().c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("QT_QPA_PLATFORM");
      setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
      setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
      toolkit::ChooseDisplayPlatform();
      toolkit_test::TestApplication application(argc, argv);
      result = RUN_ALL_TESTS();
    }
  }
  std::filesystem::remove_all(folder);
  return result;
}
