// How the Windows program ends when a script stops it under Wine: `taskkill` without /F asks its
// windows to close, and the program ends as after Quit, with exit code 0, however many
// connections it holds. A desktop has a notification area (here trayer): without one, Wine
// itself takes about 2 s more to end the process once the program has stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "os/posix/open_file_limit.h"
#include "tests/support/artifacts.h"
#include "tests/support/run_tool.h"
#include "tests/support/socket_client.h"
#include "tests/wine/program/program_checks.h"
#include "tests/wine/program/wine_session.h"
#include "tests/wine/program/x_screen.h"

namespace wine_program_test {
namespace {

using test_support::SocketClient;

const char* const Program = "C:\\ct\\challenge-tray.exe";
constexpr int Stops = 5;
constexpr int HeldConnections = 300;
// Connections made at once stay below the backlog of 15, as in the capacity tests.
constexpr int ConnectBurst = 10;
constexpr auto BurstPause = 20ms;
constexpr auto ClientTimeout = 20000ms;
constexpr auto TaskkillLimit = 30000ms;

// Whether the client's connection is closed within the limit, asked every RetryInterval.
bool ClosedWithin(SocketClient& client, std::chrono::milliseconds limit) {
  return WaitFor([&client] { return client.PeerClosed(); }, limit);
}

bool TrayRunning() {
  for (const XWindow& window : ViewableWindows(WineSession::Get().Display())) {
    if (window.x_class == "trayer") return true;
  }
  return false;
}

TEST(WineStopTest, TaskkillEndsTheProgramWithZeroWhileItHoldsConnections_TimeAfterTime) {
  ASSERT_FALSE(os::RaiseOpenFileLimit().Failed());
  WineSession& wine = WineSession::Get();
  const auto tray = wine.StartTrayer("stop-trayer.log");
  ASSERT_TRUE(WaitFor(TrayRunning, StartLimit)) << wine.LogOf("stop-trayer.log");
  std::ofstream figures(test_support::ArtifactPath("wine-stops.txt"), std::ios::app);
  for (int stop = 0; stop < Stops; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop + 1));
    const std::string log = "stop-" + std::to_string(stop) + ".log";
    auto running = StartServing(Program, log);
    std::vector<std::unique_ptr<SocketClient>> held;
    for (int i = 0; i < HeldConnections; ++i) {
      held.push_back(std::make_unique<SocketClient>("127.0.0.1", HttpPort, ClientTimeout));
      if (i % ConnectBurst == ConnectBurst - 1) std::this_thread::sleep_for(BurstPause);
    }
    int connected = 0;
    for (const auto& client : held) connected += client->Connected() ? 1 : 0;
    EXPECT_EQ(connected, HeldConnections);

    const test_support::ToolResult asked = test_support::RunTool(
        {"wine", "taskkill", "/IM", "challenge-tray.exe"}, wine.Environment(), TaskkillLimit);
    EXPECT_EQ(asked.exit_code, 0) << asked.output;
    const auto asked_at = std::chrono::steady_clock::now();
    EXPECT_EQ(running->WaitForExit(ExitLimit), 0) << wine.LogOf(log);
    const auto ended_after = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked_at);
    int left_open = 0;
    for (const auto& client : held) left_open += ClosedWithin(*client, 1000ms) ? 0 : 1;
    EXPECT_EQ(left_open, 0) << "held connections still open after the program ended";
    // How long it takes depends on the machine: a figure to read, not to hold a test to.
    const std::string figure = "ended " + std::to_string(ended_after.count()) +
                               " ms after taskkill returned, holding " + std::to_string(connected);
    figures << figure << "\n";
    std::printf("%s\n", figure.c_str());
    ExpectPort80Free();
  }
}

}  // namespace
}  // namespace wine_program_test
