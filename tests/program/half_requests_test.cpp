// The real program against clients that each send 64 KB of header lines and never the blank
// line that ends them: what their requests hold stays within the request budget, the rest within
// what a connection costs anyway, and the challenge is still served to another address.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/program_fixture.h"
#include "tests/support/http_answer.h"
#include "tests/support/process_status.h"
#include "tests/support/socket_client.h"
#include "tests/support/wait_until_listening.h"

namespace program_test {
namespace {

using namespace test_support;

constexpr int HalfRequests = 3000;
// What docs/listener.md ("Memory") states: a connection costs at most this outside the budgets,
// and requests hold at most the request budget together.
constexpr long PerConnectionKiB = 20;
constexpr long RequestBudgetKiB = 16 * 1024;
// For what the program itself allocates meanwhile and what the allocator keeps in hand.
constexpr long BaseSlackKiB = 16 * 1024;
constexpr long MaxGrowthKiB = HalfRequests * PerConnectionKiB + RequestBudgetKiB + BaseSlackKiB;
// The program's open-file limit: every half request is held, none gives way for lack of room.
constexpr const char* OpenFileLimit = "--nofile=8192:8192";
constexpr int PacedClients = 8;
constexpr auto PacingPause = 10ms;

// 64,000 bytes of header lines after a request line, without the empty line that would end them.
std::string HalfRequest() {
  std::string request = std::string("GET ") + ChallengePath + " HTTP/1.1\r\nHost: test\r\n";
  for (int i = 0; i < 64; ++i) {
    const std::string name = "X-Pad-" + std::to_string(1000 + i) + ": ";
    request += name + std::string(1000 - name.size() - 2, 'p') + "\r\n";
  }
  return request;
}

class HalfRequestsTest : public FloodedProgramTest {
 protected:
  // A GET of the challenge sent from `source_ip`, not the flood's address.
  void ExpectServesChallengeFrom(const std::string& source_ip) const {
    SocketClient client(SocketClient::ConnectLater, "127.0.0.1", HttpPort, 10000ms);
    ASSERT_TRUE(client.BindSource(source_ip));
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(
        client.Send(std::string("GET ") + ChallengePath + " HTTP/1.1\r\nHost: test\r\n\r\n"));
    const std::string answer = client.ReadAll();
    EXPECT_TRUE(IsOkAnswerWith(answer, KeyAuthorization)) << answer.substr(0, 200);
  }
};

TEST_F(HalfRequestsTest, ThreeThousandHalfRequests_HoldNoMoreThanTheStatedBound) {
  program_ = InstallCopy("half-requests");
  running_ = StartUnder({"/usr/bin/prlimit", OpenFileLimit}, program_);
  ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program_);
  ExpectServesChallengeFrom("127.0.0.2");
  const long resident_before = ProcessStatusKiB(running_->Pid(), "VmRSS");

  const std::string half_request = HalfRequest();
  std::vector<std::unique_ptr<SocketClient>> clients;
  for (int i = 0; i < HalfRequests; ++i) {
    // Paced, so that the backlog of 15 does not overflow into the kernel's 1 s retries.
    if (i % PacedClients == 0) std::this_thread::sleep_for(PacingPause);
    clients.push_back(std::make_unique<SocketClient>("127.0.0.1", HttpPort, 10000ms));
    ASSERT_TRUE(clients.back()->Connected()) << "client " << i;
    // A request refused for want of room may be closed while its lines still go out.
    (void)clients.back()->Send(half_request);
  }
  // Long enough for every thread to have read what its client sent.
  std::this_thread::sleep_for(3s);
  ExpectServesChallengeFrom("127.0.0.2");
  const long growth = ProcessStatusKiB(running_->Pid(), "VmRSS") - resident_before;
  const long peak_growth = ProcessStatusKiB(running_->Pid(), "VmHWM") - resident_before;
  // Held whole, they would hold 3,000 x 64 KB of lines alone: about 190 MB.
  EXPECT_LT(growth, MaxGrowthKiB);
  EXPECT_LT(peak_growth, MaxGrowthKiB);

  clients.clear();
  ExpectServesChallengeFrom("127.0.0.2");
}

}  // namespace
}  // namespace program_test
