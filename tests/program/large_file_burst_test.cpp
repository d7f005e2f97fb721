// The real program at a low open-file limit, asked for a large file by more clients at once than
// it can hold: the handlers' files never take the descriptors that the listener counts on, so the
// capacity is where it was after the burst, and the authority is served.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/program_fixture.h"
#include "tests/support/http_answer.h"
#include "tests/support/socket_client.h"
#include "tests/support/wait_until_listening.h"

namespace program_test {
namespace {

using namespace test_support;

constexpr const char* LowOpenFileLimit = "--nofile=256:256";
constexpr int Capacity = 192;     // 256 less the reserve of 64
constexpr int CapacitySlack = 8;  // connections still on their way through the kernel's queues
constexpr const char* BurstSource = "127.0.1.1";
constexpr const char* AuthoritySource = "127.0.0.2";
constexpr const char* LargeToken = "large";
constexpr std::size_t LargeFileBytes = 256 * 1024;
constexpr int FloodConnections = 300;
// Past the capacity by what the program takes past it while nothing can give way, and what its
// backlog holds: no connect is dropped into the kernel's retries.
constexpr int BurstGets = Capacity + 40;
constexpr int Bursts = 3;
constexpr int FloodPace = 10;
constexpr auto FloodPause = 5ms;
constexpr auto ClientLimit = 20000ms;  // a connect that the full backlog drops is tried again
constexpr auto SettleLimit = 15000ms;

std::unique_ptr<SocketClient> ClientFrom(const std::string& source) {
  auto client = std::make_unique<SocketClient>(SocketClient::ConnectLater, "127.0.0.1", HttpPort,
                                               ClientLimit);
  EXPECT_TRUE(client->BindSource(source));
  return client;
}

// Called before the `i`th of many connects, so that the backlog of 15 does not overflow into the
// kernel's 1 s retries.
void PaceConnects(int i) {
  if (i % FloodPace == 0) std::this_thread::sleep_for(FloodPause);
}

int ClosedOf(const std::vector<std::unique_ptr<SocketClient>>& clients) {
  int closed = 0;
  for (const auto& client : clients) closed += client->PeerClosed() ? 1 : 0;
  return closed;
}

class LargeFileBurstTest : public FloodedProgramTest {
 protected:
  void SetUp() override {
    FloodedProgramTest::SetUp();
    if (IsSkipped()) return;
    program_ = InstallCopy("burst");
    AddFileBeside(program_, LargeToken, LargeFileBytes);
    running_ = StartUnder({"/usr/bin/prlimit", LowOpenFileLimit}, program_);
    ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program_);
  }

  // The first `Capacity` connect idle, which the program holds; then they and the rest ask for
  // the large file at once, so that as many handlers as can be open it together while the
  // listener takes the rest. Every answer is read; none may be the failure to open the file.
  static void Burst() {
    const std::string request = std::string("GET /.well-known/acme-challenge/") + LargeToken +
                                " HTTP/1.1\r\nHost: test\r\n\r\n";
    std::vector<std::unique_ptr<SocketClient>> clients;
    for (int i = 0; i < BurstGets; ++i) clients.push_back(ClientFrom(BurstSource));
    for (int i = 0; i < Capacity; ++i) {
      PaceConnects(i);
      ASSERT_TRUE(clients[i]->Connect()) << i;
    }
    std::thread late([&clients, &request] {
      for (int i = Capacity; i < BurstGets; ++i) {
        if (clients[i]->Connect()) clients[i]->Send(request);
      }
    });
    for (int i = 0; i < Capacity; ++i) clients[i]->Send(request);
    ExpectServedOrNoRoom(clients, 0, Capacity);
    late.join();
    ExpectServedOrNoRoom(clients, Capacity, BurstGets);
  }

  // The answers of clients [from, to): none may be the failure to open the file.
  static void ExpectServedOrNoRoom(const std::vector<std::unique_ptr<SocketClient>>& clients,
                                   int from, int to) {
    int failed = 0;
    std::string first_failure;
    for (int i = from; i < to; ++i) {
      const std::string answer = clients[i]->ReadAll();
      if (answer.empty()) continue;  // gave way to another
      const int status = StatusOf(answer);
      if (status == 200 || status == 503) continue;
      if (failed++ == 0) first_failure = answer.substr(0, 300);
    }
    EXPECT_EQ(failed, 0) << first_failure;
  }

  // How many idle connections the program holds at most: an idle flood past its capacity, in
  // which the longest waiting give way, then the ones still open counted once no more close.
  static int HeldOfIdleFlood() {
    std::vector<std::unique_ptr<SocketClient>> flood;
    for (int i = 0; i < FloodConnections; ++i) {
      PaceConnects(i);
      flood.push_back(ClientFrom(BurstSource));
      EXPECT_TRUE(flood.back()->Connect()) << i;
    }
    const auto deadline = std::chrono::steady_clock::now() + SettleLimit;
    while (ClosedOf(flood) < FloodConnections - Capacity - CapacitySlack &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    for (int before = -1; before != ClosedOf(flood);) {
      before = ClosedOf(flood);
      std::this_thread::sleep_for(500ms);
    }
    return FloodConnections - ClosedOf(flood);
  }

  void ExpectAuthorityServed() const {
    const std::string answer = ChallengeAnswerFrom(AuthoritySource, ClientLimit);
    EXPECT_TRUE(IsOkAnswerWith(answer, KeyAuthorization)) << answer.substr(0, 200);
  }
};

TEST_F(LargeFileBurstTest, BurstsOfLargeFileGets_LeaveTheCapacityWhereItWas) {
  EXPECT_GE(HeldOfIdleFlood(), Capacity - CapacitySlack);
  for (int burst = 0; burst < Bursts; ++burst) {
    SCOPED_TRACE(burst);
    Burst();

    ExpectAuthorityServed();
  }
  const int held = HeldOfIdleFlood();

  EXPECT_GE(held, Capacity - CapacitySlack);
  EXPECT_LE(held, Capacity);
  ExpectAuthorityServed();
}

}  // namespace
}  // namespace program_test
