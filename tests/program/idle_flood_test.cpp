// The real program with a low open-file limit, flooded with idle connections past what it can
// hold: the connections that waited longest give way, and the challenge is still served.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/program_fixture.h"
#include "tests/support/exchange.h"
#include "tests/support/loopback.h"
#include "tests/support/reconnecting_attacker.h"
#include "tests/support/socket_client.h"
#include "tests/support/wait_until_listening.h"

namespace program_test {
namespace {

using namespace test_support;

// The program then holds 256 - 64 (its reserve of descriptors) = 192 connections.
constexpr const char* LowOpenFileLimit = "--nofile=256:256";
constexpr int Capacity = 192;
constexpr int FloodConnections = 300;
constexpr int SurelyEvicted = 80;  // of the 108 or more that must give way, allowing for the order

class IdleFloodTest : public FloodedProgramTest {
 protected:
  void SetUp() override {
    FloodedProgramTest::SetUp();
    if (IsSkipped()) return;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_GT(limit.rlim_cur, 2u * FloodConnections);
    program_ = InstallCopy("flooded");
    running_ = StartUnder({"/usr/bin/prlimit", LowOpenFileLimit}, program_);
    ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program_);
    addresses_ = {"127.0.0.1"};
    if (HasIPv6Loopback()) addresses_.push_back("::1");
  }

  // Idle connections, one after the other, over IPv4 and IPv6 in turn; returns once the program
  // has taken them all (past its capacity, the last one has closed the one it replaced), so that
  // its backlog is empty again when the next client comes.
  std::vector<std::unique_ptr<SocketClient>> Flood(int count) {
    std::vector<std::unique_ptr<SocketClient>> flood;
    for (int i = 0; i < count; ++i) {
      flood.push_back(std::make_unique<SocketClient>(addresses_[i % addresses_.size()], HttpPort));
      EXPECT_TRUE(flood.back()->Connected()) << "connection " << i;
    }
    if (count > Capacity) {
      // A few of the last may still be on their way through the kernel's queues.
      EXPECT_TRUE(SomeClosedWithin(flood, count - Capacity - 8, 10000ms));
    }
    return flood;
  }

  // Two listeners take the two families, so the order of taking is only nearly that of connecting:
  // count the closed ones instead of naming them.
  static bool SomeClosedWithin(const std::vector<std::unique_ptr<SocketClient>>& flood, int wanted,
                               std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int closed = 0;
      for (const auto& client : flood) closed += client->PeerClosed() ? 1 : 0;
      if (closed >= wanted) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(10ms);
    }
  }

  // How quickly is bench/run-flood's to measure, not a test's on a machine that may be busy.
  void ExpectServed() {
    for (const std::string& ip : addresses_) ExpectServesChallenge(ip);
  }

  std::vector<std::string> addresses_;
};

TEST_F(IdleFloodTest, PastTheLimitTheOldestGiveWayAndTheChallengeIsServed) {
  auto flood = Flood(FloodConnections);
  ExpectServed();
  for (int i = 0; i < SurelyEvicted; ++i) {
    EXPECT_TRUE(flood[i]->ClosedWithin(5000ms)) << "connection " << i;
  }
  EXPECT_FALSE(flood.back()->PeerClosed());

  // Once the flood is gone, all is as before: an idle connection is kept as long as it likes.
  flood.clear();
  ExpectServed();
  auto held = Flood(FloodConnections / 4);
  ExpectServed();
  for (const auto& client : held) EXPECT_FALSE(client->PeerClosed());
}

TEST_F(IdleFloodTest, AnAttackerReconnectingEveryClosedConnectionDoesNotKeepTheChallengeOut) {
  ReconnectingAttacker attacker(Flood(FloodConnections), [this](std::size_t i) {
    return std::make_unique<SocketClient>(addresses_[i % addresses_.size()], HttpPort);
  });
  // Its first burst (every connection closed by the flood) overflows the backlog of 15 and drops
  // connects, anyone's, for a second; after it, each reconnect closes one more, one at a time.
  std::this_thread::sleep_for(1500ms);
  for (int i = 0; i < 5; ++i) {
    ExpectServed();
    std::this_thread::sleep_for(100ms);
  }
  attacker.Stop();
}

}  // namespace
}  // namespace program_test
