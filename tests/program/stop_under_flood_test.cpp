// The real program told to stop (SIGTERM) in the middle of a flood of clients of every kind:
// idle ones, ones that send part of a request and stop, and ones that ask for a large file and
// never read it, so that the answers fill the answer budget and later ones wait for room. It
// exits with 0 at once: a stop wakes every wait instead of letting it run out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/program_fixture.h"
#include "tests/support/loopback.h"
#include "tests/support/socket_client.h"
#include "tests/support/wait_until_listening.h"

namespace program_test {
namespace {

using namespace test_support;

constexpr std::size_t MiB = 1024 * 1024;
constexpr const char* LargeToken = "large";
// The answer budget (64 MiB) holds four answers of 15 MiB: the fifth asker on waits for room, up
// to a second.
constexpr std::size_t LargeFileBytes = 15 * MiB;
constexpr int AnswersWithRoom = 4;
#if defined(CTRAY_SANITIZED_BUILD)
// Ending a thread costs far more under the sanitizers (their stacks and shadow memory): here the
// bound only says that the stop ends.
constexpr auto StopLimit = 5000ms;
#else
// Below the second that an answer may wait for room: a stop that let the askers wait took that
// second, as each one given room in turn read the file only to find its client gone. Far above
// what ending a few thousand connections takes on a busy machine.
constexpr auto StopLimit = 700ms;
#endif

struct FloodCase {
  const char* comment;
  int idle;
  int half_requests;
  int never_reading;  // of which all past AnswersWithRoom wait for room
};

void PrintTo(const FloodCase& c, std::ostream* out) {
  *out << c.comment;
}

class StopUnderFloodTest : public FloodedProgramTest,
                           public testing::WithParamInterface<FloodCase> {
 protected:
  void SetUp() override {
    FloodedProgramTest::SetUp();
    if (IsSkipped()) return;
    UseEthernetMtuOnLoopback();
    program_ = InstallCopy("stopped");
    std::ofstream(std::filesystem::path(program_).parent_path() / LargeToken, std::ios::binary)
        << std::string(LargeFileBytes, 'L');
    running_ = StartUnder({"/usr/bin/prlimit", "--nofile=8192:8192"}, program_);
    ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program_);
    addresses_ = {"127.0.0.1"};
    if (HasIPv6Loopback()) addresses_.push_back("::1");
  }

  const std::string& AddressOf(std::size_t i) const { return addresses_[i % addresses_.size()]; }

  // A client whose receive buffer is small, so that the large answer waits for it.
  std::unique_ptr<SocketClient> NeverReadingAsker(std::size_t i) const {
    auto client =
        std::make_unique<SocketClient>(SocketClient::ConnectLater, AddressOf(i), HttpPort, 10000ms);
    const int buffer = 4096;
    setsockopt(client->Descriptor(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    client->Connect();
    return client;
  }

  // Returns once as many answers have begun as the budget has room for: the other askers then
  // wait for room.
  static bool AnswersBegan(const std::vector<std::unique_ptr<SocketClient>>& askers,
                           std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int began = 0;
      for (const auto& asker : askers) began += asker->PeerSpoke() ? 1 : 0;
      if (began >= AnswersWithRoom) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
  }

  std::vector<std::string> addresses_;
};

TEST_P(StopUnderFloodTest, ItExitsAtOnceWithZero) {
  const FloodCase& c = GetParam();
  std::vector<std::unique_ptr<SocketClient>> flood;
  for (int i = 0; i < c.idle; ++i) {
    flood.push_back(std::make_unique<SocketClient>(AddressOf(i), HttpPort, 10000ms));
  }
  for (int i = 0; i < c.half_requests; ++i) {
    flood.push_back(std::make_unique<SocketClient>(AddressOf(i), HttpPort, 10000ms));
    flood.back()->Send("GET /.well-known/acme-challenge/x HTTP/1.1\r\nHost: test\r\n");
  }
  std::vector<std::unique_ptr<SocketClient>> askers;
  for (int i = 0; i < c.never_reading; ++i) askers.push_back(NeverReadingAsker(i));
  // All at once, so that the stop comes while the askers without room wait for it.
  const std::string request = std::string("GET /.well-known/acme-challenge/") + LargeToken +
                              " HTTP/1.1\r\nHost: test\r\n\r\n";
  for (const auto& asker : askers) asker->Send(request);
  ASSERT_TRUE(AnswersBegan(askers, 10000ms));

  const auto told = std::chrono::steady_clock::now();
  running_->Signal(SIGTERM);
  const std::optional<int> exit_code = running_->WaitForExit(ExitLimit);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - told);
  EXPECT_EQ(exit_code, 0) << OutputOf(program_);
  EXPECT_LT(took, StopLimit);
}

INSTANTIATE_TEST_SUITE_P(Table, StopUnderFloodTest,
                         testing::Values(FloodCase{"500 askers, most waiting for room", 0, 0, 500},
                                         FloodCase{"a mixed flood of 2,000", 800, 800, 400}));

}  // namespace
}  // namespace program_test
