#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/program/program_fixture.h"
#include "tests/support/wait_until_listening.h"

namespace program_test {
namespace {

using test_support::WaitUntilListening;

struct ArgumentCase {
  std::vector<std::string> arguments;
  int exit_code;
  std::string output_start;
};

// Help, version and mistakes are answered at once: nothing is bound and no icon is made.
TEST_F(ProgramTest, ArgumentsAreAnsweredWithoutServing) {
  const std::vector<ArgumentCase> cases = {
      {{"--help"},
       0,
       "Usage: challenge-tray [--log-requests] [-h | --help] [-V | --version]\n\nAnswers"},
      {{"-h"}, 0, "Usage: challenge-tray"},
      {{"--version", "--help"}, 0, "Usage: challenge-tray"},
      {{"--version"}, 0, "challenge-tray 1.0.0\n"},
      {{"-V"}, 0, "challenge-tray 1.0.0\n"},
      {{"--platform", "offscreen"},
       2,
       "challenge-tray: unknown option '--platform'\nUsage: challenge-tray [--log-requests] "
       "[-h | --help] [-V | --version]\nRun 'challenge-tray --help' for more.\n"},
      {{"--log-requests", "--version"}, 0, "challenge-tray 1.0.0\n"},
      {{"--help", "--log-requests"}, 0, "Usage: challenge-tray"},
      {{"--log-requests", "--log"}, 2, "challenge-tray: unknown option '--log'\n"},
      {{"--help", "serve"}, 2, "challenge-tray: unexpected argument 'serve'\nUsage:"},
      {{"-"}, 2, "challenge-tray: unexpected argument '-'\n"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ArgumentCase& test = cases[i];
    SCOPED_TRACE(test.arguments.front());
    const std::string program = InstallCopy("asked-" + std::to_string(i));
    auto answered = StartWith(program, test.arguments);
    EXPECT_EQ(answered->WaitForExit(ExitLimit), test.exit_code);
    const std::string output = OutputOf(program);
    EXPECT_EQ(output.rfind(test.output_start, 0), 0u) << output;
    EXPECT_FALSE(WaitUntilListening("127.0.0.1", HttpPort, std::chrono::milliseconds(0)));
  }
}

TEST_F(ProgramTest, HelpNamesThisCopysChallengeFolder) {
  const std::string program = InstallCopy("helpful");
  auto answered = StartWith(program, {"--help"});
  EXPECT_EQ(answered->WaitForExit(ExitLimit), 0);
  EXPECT_NE(OutputOf(program).find("\n  " + Folder() + "/helpful\n"), std::string::npos)
      << OutputOf(program);
}

TEST_F(ProgramTest, LogRequestsOptionServes) {
  const std::string program = InstallCopy("logging");
  auto running = StartWith(program, {"--log-requests"});
  ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program);
  ExpectServesChallenge("127.0.0.1");
  running->Signal(SIGTERM);
  EXPECT_EQ(running->WaitForExit(ExitLimit), 0) << OutputOf(program);
}

}  // namespace
}  // namespace program_test
