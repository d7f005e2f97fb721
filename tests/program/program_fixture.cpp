#include "tests/program/program_fixture.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "os/posix/open_file_limit.h"
#include "tests/support/exchange.h"
#include "tests/support/http_answer.h"
#include "tests/support/network_namespace.h"
#include "tests/support/read_file.h"
#include "tests/support/run_tool.h"

namespace program_test {

std::string ChallengeGet() {
  return std::string("GET ") + ChallengePath + " HTTP/1.1\r\nHost: test\r\n\r\n";
}

std::string ChallengeAnswerFrom(const std::string& source_ip, std::chrono::milliseconds limit) {
  return test_support::ExchangeFrom(source_ip, "127.0.0.1", HttpPort, ChallengeGet(), limit);
}

void UseEthernetMtuOnLoopback() {
  const test_support::ToolResult mtu =
      test_support::RunTool({"/usr/sbin/ip", "link", "set", "lo", "mtu", "1500"}, {}, 10s);
  ASSERT_EQ(mtu.exit_code, 0) << mtu.output;
}

std::vector<std::string> AsUser(const std::string& user, const std::string& nproc) {
  return {"/usr/bin/prlimit",
          nproc.empty() ? "--nofile=4096:4096" : "--nproc=" + nproc,
          "--nofile=4096:4096",
          "/usr/bin/setpriv",
          "--reuid=" + user,
          "--regid=" + user,
          "--clear-groups",
          "--inh-caps=+net_bind_service",
          "--ambient-caps=+net_bind_service"};
}
namespace {

namespace fs = std::filesystem;
using test_support::NetworkNamespaceProblem;

std::string LogPathOf(const std::string& program) {
  return fs::path(program).parent_path().string() + ".log";
}

}  // namespace

void ProgramTest::SetUp() {
  if (!NetworkNamespaceProblem().empty()) {
    GTEST_SKIP() << "needs a network namespace of its own: " << NetworkNamespaceProblem();
  }
  char pattern[] = "/tmp/ctray-program-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder_ = pattern;
  ASSERT_EQ(mkdir((folder_ + "/runtime").c_str(), 0700), 0);
}

void ProgramTest::TearDown() {
  if (!folder_.empty()) fs::remove_all(folder_);
}

std::string ProgramTest::InstallCopy(const std::string& name) {
  const fs::path challenge_folder = fs::path(folder_) / name;
  fs::create_directory(challenge_folder);
  const fs::path program = challenge_folder / "challenge-tray";
  fs::copy_file(CTRAY_PROGRAM_PATH, program);
  std::ofstream(challenge_folder / ChallengeToken, std::ios::binary) << KeyAuthorization;
  return program.string();
}

void ProgramTest::AddFileBeside(const std::string& program, const std::string& token,
                                std::size_t bytes) {
  std::ofstream(fs::path(program).parent_path() / token, std::ios::binary)
      << std::string(bytes, 'L');
}

std::unique_ptr<ChildProcess> ProgramTest::Start(
    const std::string& program, const std::vector<std::string>& extra_environment) {
  return Launch({}, program, extra_environment);
}

std::unique_ptr<ChildProcess> ProgramTest::StartWith(const std::string& program,
                                                     const std::vector<std::string>& arguments) {
  return Launch({}, program, {}, arguments);
}

std::unique_ptr<ChildProcess> ProgramTest::StartUnder(const std::vector<std::string>& launcher,
                                                      const std::string& program) {
  return Launch(launcher, program, {});
}

std::unique_ptr<ChildProcess> ProgramTest::Launch(const std::vector<std::string>& launcher,
                                                  const std::string& program,
                                                  const std::vector<std::string>& extra_environment,
                                                  const std::vector<std::string>& arguments) {
  std::vector<std::string> environment = {
      "PATH=/usr/bin:/bin",
      "HOME=" + folder_,
      "XDG_RUNTIME_DIR=" + folder_ + "/runtime",
      "DBUS_SESSION_BUS_ADDRESS=disabled:",
  };
  environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
  std::vector<std::string> argv = launcher;
  argv.push_back(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return std::make_unique<ChildProcess>(argv, environment, LogPathOf(program));
}

std::string ProgramTest::OutputOf(const std::string& program) const {
  return test_support::ReadFile(LogPathOf(program));
}

void ProgramTest::ExpectServesChallenge(const std::string& ip) const {
  const auto answer = test_support::Fetch(ip, HttpPort, ChallengePath);
  ASSERT_TRUE(answer.has_value()) << "no answer over " << ip;
  EXPECT_TRUE(test_support::IsOkAnswerWith(*answer, KeyAuthorization)) << *answer;
}

void FloodedProgramTest::SetUp() {
  ProgramTest::SetUp();
  if (IsSkipped()) return;
  ASSERT_FALSE(os::RaiseOpenFileLimit().Failed());
}

void FloodedProgramTest::TearDown() {
  if (running_) {
    if (running_->Running()) running_->Signal(SIGTERM);
    EXPECT_EQ(running_->WaitForExit(ExitLimit), 0) << OutputOf(program_);
  }
  ProgramTest::TearDown();
}

}  // namespace program_test
