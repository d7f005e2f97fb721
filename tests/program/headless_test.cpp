#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/program_fixture.h"
#include "tests/support/wait_until_listening.h"

namespace program_test {
namespace {

using test_support::WaitUntilListening;

// An X display number with no server behind it on this machine.
std::string UnusedDisplay() {
  for (int number = 990;; ++number) {
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
      return ":" + std::to_string(number);
    }
  }
}

std::string NoDesktopLine(const std::string& reason) {
  return "challenge-tray: no desktop (" + reason + "): serving without an icon\n";
}

struct HeadlessCase {
  const char* what;
  std::vector<std::string> environment;  // run through env(1), after the fixture's own
  std::string reason;
};

// Started where no desktop can be reached, the program serves and says so in one line of its own,
// and nothing of Qt's attempts reaches standard error.
TEST_F(ProgramTest, WithoutADesktopSaysOneLineAndServes) {
  const std::string display = UnusedDisplay();
  const std::string open_runtime = Folder() + "/open-runtime";
  std::filesystem::create_directory(open_runtime);
  chmod(open_runtime.c_str(), 0755);
  const std::vector<HeadlessCase> cases = {
      {"no DISPLAY", {}, "DISPLAY is not set"},
      {"no DISPLAY nor XDG_RUNTIME_DIR", {"-u", "XDG_RUNTIME_DIR"}, "DISPLAY is not set"},
      {"a runtime folder others may read",
       {"XDG_RUNTIME_DIR=" + open_runtime},
       "DISPLAY is not set"},
      {"a display with nothing there", {"DISPLAY=" + display}, "cannot open display " + display},
      {"a display with nothing there, no XDG_RUNTIME_DIR",
       {"-u", "XDG_RUNTIME_DIR", "DISPLAY=" + display},
       "cannot open display " + display},
      {"a Wayland display with nothing there",
       {"WAYLAND_DISPLAY=wayland-990"},
       "cannot reach Wayland display wayland-990"},
      {"a platform chosen by the user",
       {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display},
       "QT_QPA_PLATFORM is xcb"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const HeadlessCase& test = cases[i];
    SCOPED_TRACE(test.what);
    const std::string program = InstallCopy("headless-" + std::to_string(i));
    std::vector<std::string> launcher = {"/usr/bin/env"};
    launcher.insert(launcher.end(), test.environment.begin(), test.environment.end());
    auto running = StartUnder(launcher, program);
    ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program);
    ExpectServesChallenge("127.0.0.1");
    running->Signal(SIGTERM);
    EXPECT_EQ(running->WaitForExit(ExitLimit), 0);
    EXPECT_EQ(OutputOf(program), NoDesktopLine(test.reason));
  }
}

}  // namespace
}  // namespace program_test
