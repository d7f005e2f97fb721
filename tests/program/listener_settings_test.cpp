// The program's own listener settings, as the running program shows them to the kernel and to
// its clients.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/program/program_fixture.h"
#include "tests/support/exchange.h"
#include "tests/support/loopback.h"
#include "tests/support/run_tool.h"
#include "tests/support/socket_client.h"
#include "tests/support/wait_until_listening.h"

namespace program_test {
namespace {

using namespace test_support;

struct ListeningSocket {
  std::string local_address;
  int backlog = -1;
};

// `ss -Hltn` for port 80. For a listening socket the send queue column is its backlog.
std::vector<ListeningSocket> ListeningSocketsOnPort80() {
  const ToolResult listed =
      RunTool({"/usr/bin/ss", "-H", "-l", "-t", "-n", "sport = :80"}, {}, 5000ms);
  EXPECT_EQ(listed.exit_code, 0) << listed.output;
  std::vector<ListeningSocket> sockets;
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string state;
    int receive_queue = 0;
    ListeningSocket socket;
    if (fields >> state >> receive_queue >> socket.backlog >> socket.local_address) {
      sockets.push_back(socket);
    }
  }
  return sockets;
}

std::string RequestWithHeaderLines(int count) {
  std::string request = "GET / HTTP/1.1\r\n";
  for (int i = 0; i < count; ++i) request += "X-" + std::to_string(i) + ": v\r\n";
  return request + "\r\n";
}

TEST_F(ProgramTest, ListensOnEveryAddressWithABacklogOfFifteen) {
  const std::string program = InstallCopy("one");
  auto running = Start(program);
  ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program);

  const std::vector<ListeningSocket> sockets = ListeningSocketsOnPort80();
  ASSERT_EQ(sockets.size(), HasIPv6Loopback() ? 2u : 1u);
  EXPECT_EQ(sockets[0].local_address, "0.0.0.0:80");
  if (sockets.size() == 2) {
    EXPECT_EQ(sockets[1].local_address, "[::]:80");
  }
  for (const ListeningSocket& socket : sockets) {
    EXPECT_EQ(socket.backlog, 15) << socket.local_address;
  }
  running->Signal(SIGTERM);
  EXPECT_EQ(running->WaitForExit(ExitLimit), 0) << OutputOf(program);
}

TEST_F(ProgramTest, RequestOfMoreThan1024HeaderLinesIsClosedWithoutAnAnswer) {
  const std::string program = InstallCopy("one");
  auto running = Start(program);
  ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program);

  EXPECT_TRUE(Exchange("127.0.0.1", HttpPort, RequestWithHeaderLines(1024))
                  .starts_with("HTTP/1.1 200 OK\r\n"));
  SocketClient client("127.0.0.1", HttpPort);
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(client.Send(RequestWithHeaderLines(1025)));
  const auto answer = client.ReadToClose(5000ms);
  ASSERT_TRUE(answer.has_value()) << "the connection was not closed";
  EXPECT_EQ(*answer, "");

  running->Signal(SIGTERM);
  EXPECT_EQ(running->WaitForExit(ExitLimit), 0) << OutputOf(program);
}

}  // namespace
}  // namespace program_test
