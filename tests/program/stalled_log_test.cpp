// The real program with --log-requests and standard error a pipe that nobody drains (a stalled
// journal): serving, the capacity and a stop go on as without the log; the lines that the pipe
// cannot take are dropped and counted, and the count is written once it takes lines again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/program_fixture.h"
#include "tests/support/http_answer.h"
#include "tests/support/wait_until_listening.h"

namespace program_test {
namespace {

using namespace test_support;

constexpr const char* LowOpenFileLimit = "--nofile=256:256";  // a capacity of 192
constexpr const char* LoadSource = "127.0.1.1";
constexpr const char* AuthoritySource = "127.0.0.2";
// Far more lines than the pipe (64 KiB) and the program's queue together hold.
constexpr int LoadAnswers = 5000;
constexpr int LoadThreads = 8;
constexpr int AuthorityGets = 20;
// Enough to fill the pipe again once it was drained.
constexpr int RefillAnswers = 1200;
constexpr auto AnswerLimit = 10000ms;  // a busy machine with sanitizers
constexpr auto DrainLimit = 30000ms;

const std::regex LogLine(
    "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z [0-9.]+ GET [!-~]+ 200 [0-9]+");
const std::regex DroppedLine("challenge-tray: ([0-9,]+) log lines? dropped");

bool ServedFrom(const std::string& source) {
  return IsOkAnswerWith(ChallengeAnswerFrom(source, AnswerLimit), KeyAuthorization);
}

// `count` challenge GETs from the load's address over a few clients at once; how many were
// served. Each client stops at its first failure, so that a program that stops serving ends
// the load soon.
int Load(int count) {
  std::atomic<int> served{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < LoadThreads; ++t) {
    clients.emplace_back([&served, share = count / LoadThreads] {
      for (int i = 0; i < share && ServedFrom(LoadSource); ++i) ++served;
    });
  }
  for (std::thread& client : clients) client.join();
  return served.load();
}

int AuthorityServed() {
  int served = 0;
  while (served < AuthorityGets && ServedFrom(AuthoritySource)) ++served;
  return served;
}

long CountOf(const std::string& digits) {
  std::string plain;
  for (const char c : digits) {
    if (c != ',') plain += c;
  }
  return std::stol(plain);
}

class StalledLogTest : public FloodedProgramTest {
 protected:
  void SetUp() override {
    FloodedProgramTest::SetUp();
    if (IsSkipped()) return;
    const std::string fifo = Folder() + "/standard-error";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open and not read: the program's writes fill the pipe and then block.
    reader_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
    program_ = InstallCopy("stalled-log");
    running_ = StartUnder({"/usr/bin/prlimit", LowOpenFileLimit, "/bin/sh", "-c",
                           "exec \"$0\" --log-requests 2>'" + fifo + "'"},
                          program_);
    ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program_);
  }

  void TearDown() override {
    if (reader_ >= 0) close(reader_);
    FloodedProgramTest::TearDown();
  }

  // Reads the pipe's lines until `done` says so of what was read, or the limit passes.
  std::vector<std::string> DrainUntil(const std::function<bool(const std::string&)>& done) {
    std::vector<std::string> lines;
    std::string partial;
    const auto deadline = std::chrono::steady_clock::now() + DrainLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd readable{reader_, POLLIN, 0};
      if (poll(&readable, 1, 100) <= 0) continue;
      char bytes[65536];
      const ssize_t got = read(reader_, bytes, sizeof bytes);
      if (got <= 0) continue;
      partial.append(bytes, static_cast<std::size_t>(got));
      for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
        lines.push_back(partial.substr(0, end));
        partial.erase(0, end + 1);
        if (done(lines.back())) return lines;
      }
    }
    return lines;
  }

  int reader_ = -1;
};

TEST_F(StalledLogTest, AnUndrainedPipeNeitherStopsServingNorTheStop) {
  EXPECT_EQ(Load(LoadAnswers), LoadAnswers);
  EXPECT_EQ(AuthorityServed(), AuthorityGets);

  // Drained, the pipe takes lines again: every answer has its whole line, or is in the count.
  const long answers = LoadAnswers + AuthorityGets;
  long logged = 0;
  long dropped = 0;
  std::vector<std::string> strays;
  DrainUntil([&](const std::string& line) {
    std::smatch count;
    if (std::regex_match(line, LogLine)) {
      ++logged;
    } else if (std::regex_match(line, count, DroppedLine)) {
      dropped += CountOf(count[1]);
    } else if (line.find("serving without an icon") == std::string::npos) {
      strays.push_back(line);
    }
    return logged + dropped >= answers;
  });
  EXPECT_TRUE(strays.empty()) << strays.front();
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(logged + dropped, answers) << logged << " logged, " << dropped << " dropped";

  // Stalled again, a stop still ends the program at once.
  EXPECT_EQ(Load(RefillAnswers), RefillAnswers);
  running_->Signal(SIGTERM);
  EXPECT_EQ(running_->WaitForExit(ExitLimit), 0);
}

}  // namespace
}  // namespace program_test
