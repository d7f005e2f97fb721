#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "tests/program/program_fixture.h"
#include "tests/support/artifacts.h"
#include "tests/support/read_file.h"
#include "tests/support/run_tool.h"
#include "tests/support/wait_until_listening.h"
#include "tests/support/xvfb.h"

namespace program_test {
namespace {

using test_support::ReadFile;
using test_support::RunTool;
using test_support::ToolResult;
using test_support::WaitUntilListening;
using test_support::Xvfb;

constexpr auto ToolLimit = 10000ms;
constexpr auto BoxLimit = 20000ms;
constexpr auto RetryInterval = 200ms;

class DesktopTest : public ProgramTest {
 protected:
  std::vector<std::string> ToolEnvironment(const Xvfb& x) const {
    return {"PATH=/usr/bin:/bin", "DISPLAY=" + x.Display(), "HOME=" + Folder()};
  }

  // The id of the first window whose name matches, once one shows.
  std::optional<std::string> WaitForWindow(const Xvfb& x, const std::string& name) const {
    const auto deadline = std::chrono::steady_clock::now() + BoxLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      const ToolResult found = RunTool({"xdotool", "search", "--onlyvisible", "--name", name},
                                       ToolEnvironment(x), ToolLimit);
      std::smatch id;
      if (found.exit_code == 0 && std::regex_search(found.output, id, std::regex("[0-9]+"))) {
        return id.str();
      }
      std::this_thread::sleep_for(RetryInterval);
    }
    return std::nullopt;
  }
};

TEST_F(DesktopTest, SecondCopyShowsApplicationErrorBoxAndEndsWithOneOnEnter) {
  const Xvfb x(Folder() + "/xvfb.log");
  ASSERT_FALSE(x.Display().empty()) << ReadFile(Folder() + "/xvfb.log");

  const std::string first = InstallCopy("first");
  const std::string second = InstallCopy("second");
  auto serving = Start(first, {"DISPLAY=" + x.Display()});
  ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(first);

  auto refused = Start(second, {"DISPLAY=" + x.Display()});
  const auto box = WaitForWindow(x, "^Application Error$");
  ASSERT_TRUE(box.has_value()) << OutputOf(second);
  EXPECT_TRUE(refused->Running()) << "ended without waiting for OK";

  const std::string screenshot = test_support::ArtifactPath("application-error-box.png");
  const ToolResult shot =
      RunTool({"import", "-window", "root", screenshot}, ToolEnvironment(x), ToolLimit);
  EXPECT_EQ(shot.exit_code, 0) << shot.output;

  // Without a window manager nobody gives the box the focus: give it, then press Enter on the
  // keyboard, as a user would.
  const ToolResult focus =
      RunTool({"xdotool", "windowfocus", "--sync", *box}, ToolEnvironment(x), ToolLimit);
  EXPECT_EQ(focus.exit_code, 0) << focus.output;
  const ToolResult enter = RunTool({"xdotool", "key", "Return"}, ToolEnvironment(x), ToolLimit);
  EXPECT_EQ(enter.exit_code, 0) << enter.output;

  EXPECT_EQ(refused->WaitForExit(ExitLimit), 1) << OutputOf(second);
  EXPECT_TRUE(std::regex_search(
      OutputOf(second),
      std::regex("Application Error: Exception EIdCouldNotBindSocket in module challenge-tray")))
      << OutputOf(second);
  ExpectServesChallenge("127.0.0.1");

  serving->Signal(SIGTERM);
  EXPECT_EQ(serving->WaitForExit(ExitLimit), 0) << OutputOf(first);
}

TEST_F(DesktopTest, ShowsNoWindowWhileServing) {
  const Xvfb x(Folder() + "/xvfb.log");
  ASSERT_FALSE(x.Display().empty()) << ReadFile(Folder() + "/xvfb.log");
  const std::string program = InstallCopy("one");
  auto running = Start(program, {"DISPLAY=" + x.Display()});
  ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program);
  ExpectServesChallenge("127.0.0.1");

  const ToolResult visible =
      RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(running->Pid())},
              ToolEnvironment(x), ToolLimit);
  EXPECT_EQ(visible.output, "") << "a window of the program is visible";

  running->Signal(SIGTERM);
  EXPECT_EQ(running->WaitForExit(ExitLimit), 0) << OutputOf(program);
}

}  // namespace
}  // namespace program_test
