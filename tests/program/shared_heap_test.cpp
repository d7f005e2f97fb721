// The real program's heap after many connections that held memory at the same time: every
// connection thread takes from and frees into the one heap, so what one connection freed serves
// the next whichever thread serves it. glibc makes a heap of some threads' own as a reservation
// of 64 MiB aligned to 64 MiB, its start writable and the rest not; the program must have none.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program/program_fixture.h"
#include "tests/support/socket_client.h"
#include "tests/support/wait_until_listening.h"

namespace program_test {
namespace {

using namespace test_support;

constexpr std::uintptr_t ThreadHeapBytes = 64 * 1024 * 1024;
constexpr int Clients = 64;
// Beyond what a thread keeps in its own cache of small blocks: it comes from a heap.
constexpr std::size_t HeaderLineBytes = 16 * 1024;

struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  std::string permissions;
  bool anonymous = true;
};

std::vector<Mapping> MappingsOf(pid_t pid) {
  std::vector<Mapping> mappings;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, offset, device, inode, path;
    Mapping mapping;
    fields >> range >> mapping.permissions >> offset >> device >> inode >> path;
    mapping.start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    mapping.end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    mapping.anonymous = path.empty();
    mappings.push_back(mapping);
  }
  return mappings;
}

// A writable start at a 64 MiB boundary and, right after it, the unwritable rest up to the next.
int ThreadHeapsOf(pid_t pid) {
  const std::vector<Mapping> mappings = MappingsOf(pid);
  int heaps = 0;
  for (std::size_t i = 0; i + 1 < mappings.size(); ++i) {
    const Mapping& start = mappings[i];
    const Mapping& rest = mappings[i + 1];
    if (start.anonymous && rest.anonymous && start.start % ThreadHeapBytes == 0 &&
        start.permissions == "rw-p" && rest.permissions == "---p" && rest.start == start.end &&
        rest.end == start.start + ThreadHeapBytes) {
      ++heaps;
    }
  }
  return heaps;
}

class SharedHeapTest : public FloodedProgramTest {};

TEST_F(SharedHeapTest, ConnectionsHoldingMemoryAtOnce_LeaveNoHeapOfTheirThreadsOwn) {
  program_ = InstallCopy("heap");
  running_ = Start(program_);
  ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program_);
  const std::string header = "X-Long: " + std::string(HeaderLineBytes, 'a') + "\r\n";
  std::vector<std::unique_ptr<SocketClient>> clients;
  for (int i = 0; i < Clients; ++i) {
    clients.push_back(std::make_unique<SocketClient>(HttpPort));
    ASSERT_TRUE(clients.back()->Connected()) << i;
    ASSERT_TRUE(clients.back()->Send("GET /elsewhere HTTP/1.1\r\nHost: test\r\n" + header)) << i;
  }
  for (auto& client : clients) ASSERT_TRUE(client->Send("\r\n"));
  for (auto& client : clients) EXPECT_FALSE(client->ReadAll().empty());

  EXPECT_EQ(ThreadHeapsOf(running_->Pid()), 0);
}

}  // namespace
}  // namespace program_test
