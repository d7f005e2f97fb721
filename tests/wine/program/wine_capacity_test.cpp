// The Windows program's connection capacity under Wine: Windows sets the process no count of its
// own, so idle connections are held as long as their clients like, and a crowd of clients asking
// at once is never kept waiting for one of them to give way. Where the system does run short,
// idle connections give way and the challenge is still served.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os/posix/open_file_limit.h"
#include "tests/support/artifacts.h"
#include "tests/support/exchange.h"
#include "tests/support/http_answer.h"
#include "tests/support/loopback.h"
#include "tests/support/read_file.h"
#include "tests/support/run_tool.h"
#include "tests/support/socket_client.h"
#include "tests/wine/program/program_checks.h"
#include "tests/wine/program/wine_session.h"

namespace wine_program_test {
namespace {

using test_support::SocketClient;

const char* const Program = "C:\\ct\\challenge-tray.exe";
constexpr const char* ChallengeToken = "cap-T0k_3n";
constexpr const char* KeyAuthorization = "cap-T0k_3n.Kq-9_capacity-key-authorization";
const std::string ChallengeRequest = std::string("GET /.well-known/acme-challenge/") +
                                     ChallengeToken + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

constexpr int HeldConnections = 1000;
// Connections made at once stay below the backlog of 15, and the pause lets the program take
// them, so that no connect waits for the kernel's retry of a dropped handshake.
constexpr int ConnectBurst = 10;
constexpr auto BurstPause = 20ms;
constexpr auto HoldTime = 4000ms;
constexpr int FetchesWhileHeld = 4;
// Asking on every held connection at once: the whole of it, however busy the machine.
constexpr auto AskAllLimit = 120000ms;
constexpr auto ClientTimeout = 20000ms;

constexpr int SimultaneousClients = 64;
// Past this from its connect, a client's handshake was dropped by a full backlog at least once
// (the kernel sends it again after 1 s).
constexpr auto DroppedHandshakeWait = 900ms;

// Wine's server holds four descriptors for each connection (its socket, and the pipes of its
// thread), so under this open-file limit it runs short at about 200 connections: the program is
// pushed past that.
constexpr rlim_t ShortageOpenFileLimit = 1000;
constexpr int ShortageConnections = 400;
// The program answers within milliseconds at the shortage too; these bound a listener that
// takes nothing.
constexpr auto ShortageClientTimeout = 3000ms;
constexpr auto ShortageAskLimit = 10000ms;
// Until the prefix's wineserver has ended after its last client: it stays a few seconds.
constexpr auto WineserverEndLimit = 30000ms;

bool IsChallengeAnswer(const std::string& answer) {
  return test_support::IsOkAnswerWith(answer, KeyAuthorization);
}

// The wineserver that serves the prefix of `environment`, if one runs.
std::optional<pid_t> WineserverOf(const std::vector<std::string>& environment) {
  const auto prefix = std::find_if(environment.begin(), environment.end(), [](const auto& entry) {
    return entry.starts_with("WINEPREFIX=");
  });
  if (prefix == environment.end()) return std::nullopt;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string dir = entry.path().string();
    if (!test_support::ReadFile(dir + "/comm").starts_with("wineserver")) continue;
    std::istringstream variables(test_support::ReadFile(dir + "/environ"));
    for (std::string variable; std::getline(variables, variable, '\0');) {
      if (variable == *prefix) return static_cast<pid_t>(std::stol(entry.path().filename()));
    }
  }
  return std::nullopt;
}

// Waits, when it goes, until the prefix's wineserver has ended after its last client. A limit
// lowered with Lowered is given back first: at the shortage the prefix's own processes (its
// services, its desktop) may have been refused descriptors too, and they end only once they get
// them.
class WineserverEnd {
 public:
  WineserverEnd() = default;
  WineserverEnd(const WineserverEnd&) = delete;
  WineserverEnd& operator=(const WineserverEnd&) = delete;
  ~WineserverEnd() {
    if (lowered_) prlimit(lowered_->first, RLIMIT_NOFILE, &lowered_->second, nullptr);
    const std::vector<std::string> environment = WineSession::Get().Environment();
    if (test_support::RunTool({"wineserver", "-w"}, environment, WineserverEndLimit).exit_code ==
        0) {
      return;
    }
    // The program has ended with 0 already; what stays is Wine's own processes of the prefix,
    // which the shortage may have left stuck. They are ended (this prefix's only), so that the
    // tests that follow get a wineserver of their own.
    std::printf(
        "the prefix's wineserver did not end after the shortage: its processes are ended\n");
    test_support::RunTool({"wineserver", "-k"}, environment, WineserverEndLimit);
    const test_support::ToolResult waited =
        test_support::RunTool({"wineserver", "-w"}, environment, WineserverEndLimit);
    EXPECT_EQ(waited.exit_code, 0) << "the prefix's wineserver did not end: " << waited.output;
  }

  // The wineserver's open-file limit was lowered from `previous`.
  void Lowered(pid_t wineserver, rlimit previous) { lowered_.emplace(wineserver, previous); }

 private:
  std::optional<std::pair<pid_t, rlimit>> lowered_;
};

class WineCapacityTest : public testing::Test {
 protected:
  WineSession& Wine() const { return WineSession::Get(); }

  void SetUp() override {
    std::ofstream(Wine().OnDriveC(std::string("ct/") + ChallengeToken), std::ios::binary)
        << KeyAuthorization;
    addresses_ = {"127.0.0.1"};
    if (test_support::HasIPv6Loopback()) addresses_.push_back("::1");
  }

  void EndProgram(test_support::ChildProcess& running, const std::string& log) const {
    const test_support::ToolResult asked = Wine().Probe({"post", "TApplication", "close"});
    EXPECT_EQ(asked.exit_code, 0) << asked.output;
    EXPECT_EQ(running.WaitForExit(ExitLimit), 0) << Wine().LogOf(log);
  }

  std::vector<std::string> addresses_;
};

// A client that finds the program taking connections on one address finds it doing so on every
// one: no socket waits for another's listener thread to start (which under Wine, beside a busy
// machine, took long enough for the first clients over IPv6 to be refused).
TEST_F(WineCapacityTest, OnceOneAddressTakesConnectionsEveryOneDoes) {
  const std::string log = "capacity-every-address.log";
  auto running = Wine().Start(Program, log);
  // Asked often, so that the others are asked within a moment of the first connection.
  const auto deadline = std::chrono::steady_clock::now() + StartLimit;
  while (!SocketClient(addresses_.front(), HttpPort, ClientTimeout).Connected()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << Wine().LogOf(log);
    std::this_thread::sleep_for(1ms);
  }
  for (const std::string& ip : addresses_) {
    EXPECT_TRUE(SocketClient(ip, HttpPort, ClientTimeout).Connected()) << "refused over " << ip;
  }
  EndProgram(*running, log);
}

TEST_F(WineCapacityTest, HoldsAThousandIdleConnectionsAndServesTheChallengeMeanwhile) {
  // The held connections' client ends are descriptors of this process.
  ASSERT_FALSE(os::RaiseOpenFileLimit().Failed());
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_GE(limit.rlim_cur, static_cast<rlim_t>(HeldConnections + 256))
      << "this process may not open enough descriptors to hold the connections";

  auto running = StartServing(Program, "capacity-held.log");
  std::vector<std::unique_ptr<SocketClient>> held;
  int not_connected = 0;
  for (int i = 0; i < HeldConnections; ++i) {
    held.push_back(
        std::make_unique<SocketClient>(addresses_[i % addresses_.size()], HttpPort, ClientTimeout));
    if (!held.back()->Connected()) ++not_connected;
    if (i % ConnectBurst == ConnectBurst - 1) std::this_thread::sleep_for(BurstPause);
  }
  ASSERT_EQ(not_connected, 0);

  for (int fetch = 0; fetch < FetchesWhileHeld; ++fetch) {
    std::this_thread::sleep_for(HoldTime / FetchesWhileHeld);
    const std::string& ip = addresses_[fetch % addresses_.size()];
    const std::string answer =
        test_support::Exchange(ip, HttpPort, ChallengeRequest, ClientTimeout);
    EXPECT_TRUE(IsChallengeAnswer(answer)) << "over " << ip << ": " << answer.substr(0, 300);
  }
  int closed = 0;
  for (const auto& client : held) closed += client->PeerClosed() ? 1 : 0;
  EXPECT_EQ(closed, 0) << "idle connections closed by the program";

  // Open is not the same as held: a connection that the program never took would wait in the
  // backlog and look open. An answer on each shows that the program holds every one.
  for (const auto& client : held) client->Send(ChallengeRequest);
  const auto deadline = std::chrono::steady_clock::now() + AskAllLimit;
  int answered = 0;
  for (const auto& client : held) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const auto answer = client->ReadToClose(std::max(left, 1ms));
    if (answer && IsChallengeAnswer(*answer)) ++answered;
  }
  EXPECT_EQ(answered, HeldConnections);
  held.clear();
  EndProgram(*running, "capacity-held.log");
}

// The system's refusals end in the rules of who gives way: a failing accept or thread start, or
// a thread that ends before it runs, has an idle connection give way, and the handler can still
// open the file.
TEST_F(WineCapacityTest, AtTheSystemsShortage_IdleConnectionsGiveWayAndTheChallengeIsServed) {
  const std::string log = "capacity-shortage.log";
  // Ends after the program: the tests that follow get a wineserver with the usual limit.
  WineserverEnd wineserver_end;
  auto running = StartServing(Program, log);
  // The server's own limit, lowered where it runs: a wineserver takes the hard limit of the Wine
  // process that starts it, and Wine raises a soft limit to the hard one.
  const std::optional<pid_t> wineserver = WineserverOf(Wine().Environment());
  ASSERT_TRUE(wineserver) << "no wineserver serves the prefix";
  const rlimit lowered{ShortageOpenFileLimit, ShortageOpenFileLimit};
  rlimit previous{};
  ASSERT_EQ(prlimit(*wineserver, RLIMIT_NOFILE, &lowered, &previous), 0)
      << "cannot lower the wineserver's open-file limit: " << std::strerror(errno);
  wineserver_end.Lowered(*wineserver, previous);

  std::vector<std::unique_ptr<SocketClient>> idle;
  int failed_in_a_row = 0;
  for (int i = 0; i < ShortageConnections && failed_in_a_row < ConnectBurst; ++i) {
    idle.push_back(std::make_unique<SocketClient>(addresses_[i % addresses_.size()], HttpPort,
                                                  ShortageClientTimeout));
    failed_in_a_row = idle.back()->Connected() ? 0 : failed_in_a_row + 1;
    if (i % ConnectBurst == ConnectBurst - 1) std::this_thread::sleep_for(BurstPause);
  }
  EXPECT_LT(failed_in_a_row, ConnectBurst) << "the program stopped taking connections";
  std::this_thread::sleep_for(HoldTime / FetchesWhileHeld);
  int gave_way = 0;
  for (const auto& client : idle) gave_way += client->PeerClosed() ? 1 : 0;
  EXPECT_GT(gave_way, 0) << "no connection gave way: the system did not run short";
  EXPECT_TRUE(idle.front()->PeerClosed()) << "the connection that waited longest is still open";

  for (int fetch = 0; fetch < FetchesWhileHeld; ++fetch) {
    const std::string& ip = addresses_[fetch % addresses_.size()];
    const std::string answer =
        test_support::Exchange(ip, HttpPort, ChallengeRequest, ShortageClientTimeout);
    EXPECT_TRUE(IsChallengeAnswer(answer)) << "over " << ip << ": " << answer.substr(0, 300);
  }
  // One at a time, so that their file opens never meet: every connection still open is held
  // and served, none was left without a thread.
  const auto deadline = std::chrono::steady_clock::now() + ShortageAskLimit;
  int asked = 0;
  int unanswered = 0;
  for (const auto& client : idle) {
    if (client->PeerClosed()) continue;
    ++asked;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const auto answer =
        client->Send(ChallengeRequest) ? client->ReadToClose(std::max(left, 1ms)) : std::nullopt;
    if (!answer || !IsChallengeAnswer(*answer)) ++unanswered;
  }
  EXPECT_EQ(unanswered, 0) << "of " << asked << " held";
  idle.clear();
  EXPECT_TRUE(IsChallengeAnswer(test_support::Exchange(addresses_.front(), HttpPort,
                                                       ChallengeRequest, ShortageClientTimeout)));
  EndProgram(*running, log);
}

TEST_F(WineCapacityTest, SixtyFourClientsAtOnceAreAllAnsweredWithoutAWaitForOneToGiveWay) {
  auto running = StartServing(Program, "capacity-crowd.log");
  struct Outcome {
    std::string answer;
    std::chrono::milliseconds wait{-1};
    // From the start of the client's connect to the end of its answer: what a client sees,
    // handshakes dropped by a full backlog included.
    std::chrono::milliseconds from_connect{-1};
  };
  std::vector<Outcome> outcomes(SimultaneousClients);
  std::barrier start(SimultaneousClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < SimultaneousClients; ++c) {
    clients.emplace_back([&, c] {
      SocketClient client(SocketClient::ConnectLater, addresses_[c % addresses_.size()], HttpPort,
                          ClientTimeout);
      start.arrive_and_wait();
      const auto connect_start = std::chrono::steady_clock::now();
      if (!client.Connect() || !client.Send(ChallengeRequest)) return;
      outcomes[c].answer = client.ReadAll();
      outcomes[c].from_connect = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - connect_start);
      // 64 handshakes at once overflow the backlog of 15, and the kernel sends a dropped one
      // again after 200 ms to 1 s: that is the backlog's cost, the same whatever the program
      // does. So a client's wait is counted from the last time its request went out, as its
      // socket tells it, to the end of the answer.
      tcp_info info{};
      socklen_t size = sizeof info;
      if (getsockopt(client.Descriptor(), IPPROTO_TCP, TCP_INFO, &info, &size) == 0) {
        outcomes[c].wait = std::chrono::milliseconds(info.tcpi_last_data_sent);
      }
    });
  }
  for (std::thread& client : clients) client.join();

  // A connection that gave way would have no answer: every client answered right is a crowd
  // that none of them had to give way for.
  for (int c = 0; c < SimultaneousClients; ++c) {
    SCOPED_TRACE("client " + std::to_string(c) + " over " + addresses_[c % addresses_.size()]);
    EXPECT_TRUE(IsChallengeAnswer(outcomes[c].answer)) << outcomes[c].answer.substr(0, 300);
    EXPECT_GE(outcomes[c].wait.count(), 0);
  }
  // How long the clients waited depends on how fast Wine lets the program take connections and
  // start their threads: on two busy processors the last of a crowd taken into the accepts
  // posted ahead waits close to 1 s after its request. Figures to read, not to hold a busy
  // machine to (bench/run-wine-accept measures them).
  std::vector<std::chrono::milliseconds> from_connect;
  std::vector<std::chrono::milliseconds> from_request;
  for (const Outcome& outcome : outcomes) {
    from_connect.push_back(outcome.from_connect);
    from_request.push_back(outcome.wait);
  }
  std::sort(from_connect.begin(), from_connect.end());
  std::sort(from_request.begin(), from_request.end());
  const auto over = std::count_if(from_connect.begin(), from_connect.end(),
                                  [](auto wait) { return wait >= DroppedHandshakeWait; });
  const std::string figure =
      "from the connect: " + std::to_string(over) + " of " + std::to_string(SimultaneousClients) +
      " waited 0.9 s or more, median " +
      std::to_string(from_connect[from_connect.size() / 2].count()) + " ms, worst " +
      std::to_string(from_connect.back().count()) + " ms; from the request: median " +
      std::to_string(from_request[from_request.size() / 2].count()) + " ms, worst " +
      std::to_string(from_request.back().count()) + " ms";
  std::ofstream(test_support::ArtifactPath("wine-sixty-four-at-once.txt"), std::ios::app)
      << figure << "\n";
  RecordProperty("FromConnect", figure);
  std::printf("%s\n", figure.c_str());
  EndProgram(*running, "capacity-crowd.log");
}

}  // namespace
}  // namespace wine_program_test
