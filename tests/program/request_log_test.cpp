#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/program_fixture.h"
#include "tests/support/exchange.h"
#include "tests/support/socket_client.h"
#include "tests/support/wait_until_listening.h"

namespace program_test {
namespace {

using test_support::Exchange;
using test_support::SocketClient;
using test_support::WaitUntilListening;

constexpr int ClientsAtOnce = 64;
constexpr auto ClientLimit = 30000ms;  // 64 connection threads on a busy machine

// time client method target status body-length, and nothing else on the line.
const std::regex LogLine(
    "([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z) ([0-9a-f.:]+) ([!-~]+) ([!-~]+) "
    "([0-9]{3}) ([0-9]+)");

struct LoggedLine {
  std::string client, method, target, status, body_bytes;
};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class RequestLogTest : public ProgramTest {
 protected:
  // Starts a copy with the log; remembers what it said before the first request: the line that
  // it serves without a desktop, which it writes once it listens.
  void StartLogging(const std::vector<std::string>& arguments = {"--log-requests"}) {
    program_ = InstallCopy("logging");
    running_ = StartWith(program_, arguments);
    ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program_);
    const auto deadline = std::chrono::steady_clock::now() + StartLimit;
    while (OutputOf(program_).find("serving without an icon\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    before_ = OutputOf(program_);
    ASSERT_EQ(before_,
              "challenge-tray: no desktop (DISPLAY is not set): serving without an icon\n");
  }

  // Stops the copy, so that every line is written; what it wrote after the start, checked to
  // consist of whole log lines only.
  std::vector<LoggedLine> StopAndReadLog() {
    running_->Signal(SIGTERM);
    EXPECT_EQ(running_->WaitForExit(ExitLimit), 0) << OutputOf(program_);
    const std::string output = OutputOf(program_);
    EXPECT_EQ(output.rfind(before_, 0), 0u) << output;
    const std::string written = output.substr(std::min(before_.size(), output.size()));
    EXPECT_TRUE(written.empty() || written.back() == '\n') << written;
    std::vector<LoggedLine> logged;
    for (const std::string& line : LinesOf(written)) {
      std::smatch field;
      if (!std::regex_match(line, field, LogLine)) {
        ADD_FAILURE() << "not a log line: " << line;
        continue;
      }
      logged.push_back({field[2], field[3], field[4], field[5], field[6]});
    }
    return logged;
  }

  std::string program_;
  std::unique_ptr<ChildProcess> running_;
  std::string before_;
};

// All connected first, then all asked at once, so that many lines are written at the same time.
TEST_F(RequestLogTest, ManyClientsAtOnceGetOneWholeLineEach) {
  StartLogging();
  std::vector<std::unique_ptr<SocketClient>> clients;
  for (int i = 0; i < ClientsAtOnce; ++i) {
    clients.push_back(std::make_unique<SocketClient>("127.0.0.1", HttpPort, ClientLimit));
    ASSERT_TRUE(clients.back()->Connected()) << i;
  }
  for (int i = 0; i < ClientsAtOnce; ++i) {
    ASSERT_TRUE(clients[i]->Send(std::string("GET ") + ChallengePath +
                                 "?client=" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  for (int i = 0; i < ClientsAtOnce; ++i) {
    EXPECT_EQ(clients[i]->ReadAll().rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << i;
  }
  const std::vector<LoggedLine> logged = StopAndReadLog();
  ASSERT_EQ(logged.size(), static_cast<std::size_t>(ClientsAtOnce));
  std::map<std::string, int> targets;
  for (const LoggedLine& line : logged) {
    EXPECT_EQ(line.client, "127.0.0.1");
    EXPECT_EQ(line.method, "GET");
    EXPECT_EQ(line.status, "200");
    EXPECT_EQ(line.body_bytes, std::to_string(std::strlen(KeyAuthorization)));
    ++targets[line.target];
  }
  for (int i = 0; i < ClientsAtOnce; ++i) {
    EXPECT_EQ(targets[std::string(ChallengePath) + "?client=" + std::to_string(i)], 1) << i;
  }
}

struct ForgedCase {
  const char* what;
  std::string request;
  std::string method;
  std::string target;
  std::string status;
};

// Whatever the target holds, each answer is one line of six fields, and the target's field shows
// what was received.
TEST_F(RequestLogTest, ATargetCannotForgeALine) {
  const std::string long_target = "/" + std::string(6000, 'a');
  const std::vector<ForgedCase> cases = {
      {"percent-encoded line end",
       "GET /a%0a2026-01-01T00:00:00Z%20127.0.0.1%20GET%20/b%20200%201 HTTP/1.1\r\n\r\n", "GET",
       "/a%0a2026-01-01T00:00:00Z%20127.0.0.1%20GET%20/b%20200%201", "200"},
      {"blanks inside the target",
       "GET /a 2026-01-01T00:00:00Z 127.0.0.1 GET /b 200 1 HTTP/1.1\r\n\r\n", "GET",
       "/a\\x202026-01-01T00:00:00Z\\x20127.0.0.1\\x20GET\\x20/b\\x20200\\x201", "200"},
      {"bytes from 0x80 up, read as question marks", "GET /t\xc3\xa9\xff HTTP/1.1\r\n\r\n", "GET",
       "/t???", "200"},
      {"control bytes and a lone CR", "GET /a\x01\x1b[2J\rb HTTP/1.1\r\n\r\n", "GET",
       "/a\\x01\\x1b[2J\\x20b", "200"},
      {"backslash escapes sent as text", "GET /a\\x0a\\ HTTP/1.1\r\n\r\n", "GET", "/a\\\\x0a\\\\",
       "200"},
      {"a very long target, cut", "GET " + long_target + " HTTP/1.1\r\n\r\n", "GET",
       long_target.substr(0, 2044) + "\\...", "200"},
      {"a request line beyond the limit, refused unread",
       "GET /" + std::string(9000, 'b') + " HTTP/1.1\r\n\r\n", "-", "-", "400"},
  };
  StartLogging();
  for (const ForgedCase& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_NE(Exchange("127.0.0.1", HttpPort, test.request, ClientLimit), "<no connection>");
  }
  const std::vector<LoggedLine> logged = StopAndReadLog();
  ASSERT_EQ(logged.size(), cases.size());
  // One connection at a time: the lines come in the order of the requests.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(logged[i].method, cases[i].method);
    EXPECT_EQ(logged[i].target, cases[i].target);
    EXPECT_EQ(logged[i].status, cases[i].status);
  }
}

TEST_F(RequestLogTest, WithoutTheFlagNothingIsWritten) {
  StartLogging({});
  for (int i = 0; i < 8; ++i) ExpectServesChallenge("127.0.0.1");
  EXPECT_NE(Exchange("127.0.0.1", HttpPort, "GET /\x01 HTTP/1.1\r\n\r\n"), "<no connection>");
  EXPECT_TRUE(StopAndReadLog().empty());
  EXPECT_EQ(OutputOf(program_), before_);
}

}  // namespace
}  // namespace program_test
