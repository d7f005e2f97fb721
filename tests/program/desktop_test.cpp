#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "tests/program/program_fixture.h"
#include "tests/support/read_file.h"
#include "tests/support/run_tool.h"
#include "tests/support/wait_until_listening.h"
#include "tests/support/xvfb.h"

namespace program_test {
namespace {

using test_support::ReadFile;
using test_support::RunTool;
using test_support::TToolResult;
using test_support::TXvfb;
using test_support::WaitUntilListening;

constexpr auto ToolLimit = 10000ms;
constexpr auto BoxLimit = 20000ms;
constexpr auto RetryInterval = 200ms;

class DesktopTest : public ProgramTest {
 protected:
  std::vector<std::string> ToolEnvironment(const TXvfb& x) const {
    return {"PATH=/usr/bin:/bin", "DISPLAY=" + x.Display(), "HOME=" + Folder()};
  }

  // The id of the first window whose name matches, once one shows.
  std::optional<std::string> WaitForWindow(const TXvfb& x, const std::string& name) const {
    const auto deadline = std::chrono::steady_clock::now() + BoxLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      const TToolResult found = RunTool({"xdotool", "search", "--onlyvisible", "--name", name},
                                        ToolEnvironment(x), ToolLimit);
      std::smatch id;
      if (found.ExitCode == 0 && std::regex_search(found.Output, id, std::regex("[0-9]+"))) {
        return id.str();
      }
      std::this_thread::sleep_for(RetryInterval);
    }
    return std::nullopt;
  }
};

std::string ArtifactPath(const std::string& name) {
  std::filesystem::create_directories(CTRAY_TEST_ARTIFACTS);
  return std::string(CTRAY_TEST_ARTIFACTS) + "/" + name;
}

TEST_F(DesktopTest, SecondCopyShowsApplicationErrorBoxAndEndsWithOneOnEnter) {
  const TXvfb x(Folder() + "/xvfb.log");
  ASSERT_FALSE(x.Display().empty()) << ReadFile(Folder() + "/xvfb.log");

  const std::string first = InstallCopy("first");
  const std::string second = InstallCopy("second");
  auto serving = Start(first, {"DISPLAY=" + x.Display()});
  ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(first);

  auto refused = Start(second, {"DISPLAY=" + x.Display()});
  const auto box = WaitForWindow(x, "^Application Error$");
  ASSERT_TRUE(box.has_value()) << OutputOf(second);
  EXPECT_TRUE(refused->Running()) << "ended without waiting for OK";

  const std::string screenshot = ArtifactPath("application-error-box.png");
  const TToolResult shot =
      RunTool({"import", "-window", "root", screenshot}, ToolEnvironment(x), ToolLimit);
  EXPECT_EQ(shot.ExitCode, 0) << shot.Output;

  // Without a window manager nobody gives the box the focus: give it, then press Enter on the
  // keyboard, as a user would.
  const TToolResult focus =
      RunTool({"xdotool", "windowfocus", "--sync", *box}, ToolEnvironment(x), ToolLimit);
  EXPECT_EQ(focus.ExitCode, 0) << focus.Output;
  const TToolResult enter = RunTool({"xdotool", "key", "Return"}, ToolEnvironment(x), ToolLimit);
  EXPECT_EQ(enter.ExitCode, 0) << enter.Output;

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
  const TXvfb x(Folder() + "/xvfb.log");
  ASSERT_FALSE(x.Display().empty()) << ReadFile(Folder() + "/xvfb.log");
  const std::string program = InstallCopy("one");
  auto running = Start(program, {"DISPLAY=" + x.Display()});
  ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program);
  ExpectServesChallenge("127.0.0.1");

  const TToolResult visible =
      RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(running->Pid())},
              ToolEnvironment(x), ToolLimit);
  EXPECT_EQ(visible.Output, "") << "a window of the program is visible";

  running->Signal(SIGTERM);
  EXPECT_EQ(running->WaitForExit(ExitLimit), 0) << OutputOf(program);
}

}  // namespace
}  // namespace program_test
