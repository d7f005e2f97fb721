// The real program run as an ordinary user whose process limit (RLIMIT_NPROC, which counts every
// thread of the user's) is low: with another program of the same user holding threads and an
// attacker reconnecting idle connections, no challenge GET is reset; with no attacker, the
// clients of an issuance that come at once are all served.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/posix/open_file_limit.h"
#include "tests/program/program_fixture.h"
#include "tests/support/exchange.h"
#include "tests/support/http_answer.h"
#include "tests/support/read_file.h"
#include "tests/support/socket_client.h"
#include "tests/support/wait_until_listening.h"

namespace program_test {
namespace {

using namespace test_support;

// Users of no account, so that no other process of the machine counts against their limit; one
// for each test, since CTest runs the tests side by side and the limit counts every process of
// the user's.
constexpr const char* SharingUser = "60123";
constexpr const char* LoneUser = "60124";

class ThreadLimitTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped()) return;
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    // The flood's client ends are descriptors of this process.
    ASSERT_FALSE(os::RaiseOpenFileLimit().Failed());
    ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
  }

  void TearDown() override {
    if (running_) {
      running_->Signal(SIGTERM);
      EXPECT_EQ(running_->WaitForExit(ExitLimit), 0) << OutputOf(program_);
    }
    neighbour_.reset();
    ProgramTest::TearDown();
  }

  void StartProgram(const std::string& user, const std::string& nproc) {
    program_ = InstallCopy("limited");
    ASSERT_EQ(chmod(std::filesystem::path(program_).parent_path().c_str(), 0755), 0);
    running_ = StartUnder(AsUser(user, nproc), program_);
    ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program_);
  }

  // Another program of `user`, holding `threads` threads while it runs.
  void StartNeighbour(const std::string& user, int threads) {
    std::vector<std::string> argv = AsUser(user, "");
    argv.insert(argv.end(),
                {"/usr/bin/python3", "-c",
                 "import threading, time\n"
                 "for _ in range(" +
                     std::to_string(threads) +
                     "):\n"
                     "    threading.Thread(target=time.sleep, args=(600,), daemon=True).start()\n"
                     "print('ready', flush=True)\n"
                     "time.sleep(600)\n"});
    const std::string log = Folder() + "/neighbour.log";
    neighbour_ =
        std::make_unique<ChildProcess>(argv, std::vector<std::string>{"PATH=/usr/bin:/bin"}, log);
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (ReadFile(log).find("ready") == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << ReadFile(log);
      std::this_thread::sleep_for(20ms);
    }
  }

  static bool Served(const std::optional<std::string>& answer) {
    return answer && IsOkAnswerWith(*answer, KeyAuthorization);
  }

  std::string program_;
  std::unique_ptr<ChildProcess> running_;
  std::unique_ptr<ChildProcess> neighbour_;
};

TEST_F(ThreadLimitTest, SharedWithAnotherProgramsThreads_UnderAReconnectingFlood_NoGetIsReset) {
  constexpr int Gets = 300;
  StartNeighbour(SharingUser, 100);
  StartProgram(SharingUser, "150");
  // More idle connections than the user has threads left; each one closed is made anew at once.
  std::vector<std::unique_ptr<SocketClient>> flood;
  for (int i = 0; i < 80; ++i) flood.push_back(std::make_unique<SocketClient>(HttpPort, 10000ms));
  std::atomic<bool> attacking{true};
  std::thread attacker([&] {
    while (attacking.load()) {
      for (auto& client : flood) {
        if (client->PeerClosed()) client = std::make_unique<SocketClient>(HttpPort, 10000ms);
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  int served = 0;
  for (int i = 0; i < Gets; ++i) served += Served(Fetch("127.0.0.1", HttpPort, ChallengePath));
  attacking = false;
  attacker.join();
  EXPECT_EQ(served, Gets);
}

TEST_F(ThreadLimitTest, AtFiftyThreads_SixteenClientsAtOnceAreAllServed) {
  constexpr int Clients = 16;
  constexpr int Rounds = 25;
  StartProgram(LoneUser, "50");
  std::atomic<int> served{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < Clients; ++i) {
    clients.emplace_back([&served] {
      for (int round = 0; round < Rounds; ++round) {
        served += Served(Fetch("127.0.0.1", HttpPort, ChallengePath)) ? 1 : 0;
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(served.load(), Clients * Rounds);
}

}  // namespace
}  // namespace program_test
