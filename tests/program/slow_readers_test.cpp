// The real program against clients that ask and never read, beside an idle flood: whatever the
// open-file limit, the challenge is served and the memory that the answers hold stays bounded.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/program_fixture.h"
#include "tests/support/exchange.h"
#include "tests/support/loopback.h"
#include "tests/support/process_status.h"
#include "tests/support/socket_client.h"
#include "tests/support/wait_until_listening.h"

namespace program_test {
namespace {

using namespace test_support;

constexpr std::size_t MiB = 1024 * 1024;
// Far below what the clients ask it to hold (hundreds of megabytes to gigabytes), and still
// far above what the answer budget lets answers hold, with Qt and the connections' threads.
constexpr long MaxPeakResidentKiB = 256 * 1024;
constexpr const char* LargeToken = "large";

struct SlowReaderCase {
  const char* comment;
  const char* open_file_limit;  // prlimit's option
  int clients;                  // every fifth idle, the others ask and never read
  std::size_t file_bytes;       // of the file they ask for
  std::size_t origin_bytes;     // of a folded Origin header, echoed in the answer
};

void PrintTo(const SlowReaderCase& c, std::ostream* out) {
  *out << c.comment;
}

class SlowReadersTest : public FloodedProgramTest,
                        public testing::WithParamInterface<SlowReaderCase> {
 protected:
  void SetUp() override {
    FloodedProgramTest::SetUp();
    if (IsSkipped()) return;
    UseEthernetMtuOnLoopback();
  }

  // A client whose receive buffer is small, so that an answer of more than a few kilobytes
  // waits for it.
  static std::unique_ptr<SocketClient> NeverReadingClient(const std::string& ip) {
    auto client = std::make_unique<SocketClient>(SocketClient::ConnectLater, ip, HttpPort, 10000ms);
    const int buffer = 4096;
    setsockopt(client->Descriptor(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    client->Connect();
    return client;
  }
};

TEST_P(SlowReadersTest, TheChallengeIsServed_AndMemoryStaysBounded) {
  const SlowReaderCase& c = GetParam();
  program_ = InstallCopy("slow-readers");
  std::ofstream(std::filesystem::path(program_).parent_path() / LargeToken, std::ios::binary)
      << std::string(c.file_bytes, 'L');
  running_ = StartUnder({"/usr/bin/prlimit", c.open_file_limit}, program_);
  ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program_);
  std::vector<std::string> addresses = {"127.0.0.1"};
  if (HasIPv6Loopback()) addresses.push_back("::1");

  const std::string request = std::string("GET /.well-known/acme-challenge/") + LargeToken +
                              " HTTP/1.1\r\nHost: test\r\n" + FoldedOriginHeader(c.origin_bytes) +
                              "\r\n";
  std::vector<std::unique_ptr<SocketClient>> clients;
  for (int i = 0; i < c.clients; ++i) {
    const std::string& ip = addresses[i % addresses.size()];
    if (i % 5 == 4) {
      clients.push_back(std::make_unique<SocketClient>(ip, HttpPort, 10000ms));
    } else {
      clients.push_back(NeverReadingClient(ip));
      clients.back()->Send(request);
    }
  }
  // Long enough for the first answers to stall and give way for the later ones.
  std::this_thread::sleep_for(3s);
  for (const std::string& ip : addresses) ExpectServesChallenge(ip);
  EXPECT_LT(ProcessStatusKiB(running_->Pid(), "VmHWM"), MaxPeakResidentKiB);

  clients.clear();
  for (const std::string& ip : addresses) ExpectServesChallenge(ip);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SlowReadersTest,
    testing::Values(
        SlowReaderCase{"256 open files, a 10 MiB file", "--nofile=256:256", 500, 10 * MiB, 0},
        SlowReaderCase{"256 open files, 62 KB echoes", "--nofile=256:256", 500, 16, 62 * 1000},
        SlowReaderCase{"4096 open files, a 10 MiB file", "--nofile=4096:4096", 1250, 10 * MiB, 0},
        SlowReaderCase{"4096 open files, 62 KB echoes", "--nofile=4096:4096", 1250, 16,
                       62 * 1000}));

}  // namespace
}  // namespace program_test
