// The real program against slowhttptest, a tool of others for slow clients, in its slow-headers,
// slow-body and slow-read modes, each bounded to a few seconds; the authority, from another
// address group, is served throughout.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/program_fixture.h"
#include "tests/support/http_answer.h"
#include "tests/support/run_tool.h"
#include "tests/support/wait_until_listening.h"

namespace program_test {
namespace {

using namespace test_support;

constexpr const char* ServiceOpenFileLimit = "--nofile=4096:4096";
// The tool connects from 127.0.0.1; the authority from another /24.
constexpr const char* AuthoritySource = "127.0.1.2";
constexpr const char* LargeToken = "large";
constexpr std::size_t LargeFileBytes = 256 * 1024;
constexpr int AuthorityGets = 20;
constexpr auto AuthorityPause = 150ms;
constexpr auto AuthorityLimit = 10000ms;  // a connect dropped by a full backlog is tried again
constexpr auto ToolLimit = 60000ms;

struct SlowMode {
  const char* name;
  std::vector<std::string> arguments;
};

// The mode's name in the test's listing, in place of the struct's bytes.
void PrintTo(const SlowMode& mode, std::ostream* out) {
  *out << mode.name;
}

// 1,000 connections at 500 a second, for 4 seconds: the tool's own bound.
std::vector<std::string> ToolCommand(const SlowMode& mode) {
  std::vector<std::string> command = {
      "/usr/bin/slowhttptest", "-c", "1000", "-r", "500", "-l", "4", "-p", "3"};
  command.insert(command.end(), mode.arguments.begin(), mode.arguments.end());
  return command;
}

class SlowClientsTool : public FloodedProgramTest, public testing::WithParamInterface<SlowMode> {
 protected:
  void SetUp() override {
    FloodedProgramTest::SetUp();
    if (IsSkipped()) return;
    if (!std::filesystem::exists("/usr/bin/slowhttptest")) GTEST_SKIP() << "no slowhttptest";
    program_ = InstallCopy("slow-clients");
    AddFileBeside(program_, LargeToken, LargeFileBytes);
    running_ = StartUnder({"/usr/bin/prlimit", ServiceOpenFileLimit}, program_);
    ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program_);
  }

  // The authority's GETs, one after the other with a pause between; how many were served.
  static int AuthorityServed() {
    int served = 0;
    for (int i = 0; i < AuthorityGets; ++i) {
      std::this_thread::sleep_for(AuthorityPause);
      if (IsOkAnswerWith(ChallengeAnswerFrom(AuthoritySource, AuthorityLimit), KeyAuthorization)) {
        ++served;
      }
    }
    return served;
  }
};

TEST_P(SlowClientsTool, TheAuthorityIsServedThroughout) {
  ToolResult tool;
  std::thread attack([&tool] { tool = RunTool(ToolCommand(GetParam()), {}, ToolLimit); });
  // Once the tool has made its first connections.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(AuthorityServed(), AuthorityGets);
  attack.join();
  EXPECT_TRUE(tool.exit_code.has_value()) << tool.output;
  EXPECT_NE(tool.output.find("slow HTTP test status on"), std::string::npos) << tool.output;
  EXPECT_TRUE(running_->Running());
}

std::string LargeFileUrl() {
  return std::string("http://127.0.0.1/.well-known/acme-challenge/") + LargeToken;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SlowClientsTool,
    testing::Values(SlowMode{"SlowHeaders", {"-H", "-i", "1", "-u", "http://127.0.0.1/"}},
                    SlowMode{"SlowBody", {"-B", "-i", "1", "-s", "8192", "-u", LargeFileUrl()}},
                    SlowMode{"SlowRead",
                             {"-X", "-w", "1", "-y", "64", "-n", "1", "-z", "32", "-u",
                              LargeFileUrl()}}),
    [](const testing::TestParamInfo<SlowMode>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace program_test
