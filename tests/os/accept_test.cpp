// How Accept waits for a connection and what it hands over, the same on every system: real
// sockets on loopback, each wait bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "os/socket.h"
#include "tests/os/socket_probes.h"
#include "tests/os/system_errors.h"
#include "tests/support/listening_socket.h"
#include "tests/support/owned_socket.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test_support::OwnedSocket;

// Far beyond what any step here takes on a busy machine, yet short enough to fail a hang.
constexpr milliseconds Limit(5000);
// A wait that no case here sits out: Accept must end long before it.
constexpr milliseconds LongWait(30'000);

class Accept : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_FALSE(os::StartSocketLibrary().Failed()); }

  static os::Endpoint LocalEndpointOf(const OwnedSocket& socket) {
    return os::LocalEndpoint(socket.Get()).ValueOr(os::Endpoint{});
  }
};

struct WaitCase {
  const char* name;
  milliseconds wait;
};

class AcceptWait : public Accept, public testing::WithParamInterface<WaitCase> {};

TEST_P(AcceptWait, WithNothingComingFailsWithTheTimeOutAfterItsWait) {
  const OwnedSocket listening(test_support::ListeningSocket("127.0.0.1"));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  const auto start = Clock::now();
  const os::Result<os::AcceptedConnection> none = os::Accept(listening.Get(), GetParam().wait);
  const auto took = Clock::now() - start;
  ASSERT_FALSE(none);
  EXPECT_EQ(none.Failure(), test_support::TimedOutError());
  // A little early at most, as the system's clock ticks.
  EXPECT_GE(took, GetParam().wait - milliseconds(50));
  EXPECT_LT(took, Limit);
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptWait,
                         testing::Values(WaitCase{"no_wait", milliseconds(0)},
                                         WaitCase{"a_slice", milliseconds(200)}),
                         [](const testing::TestParamInfo<WaitCase>& info) {
                           return std::string(info.param.name);
                         });

struct ComingCase {
  const char* name;
  std::string ip;
  milliseconds client_delay;  // from the start of Accept's wait; 0: connected before it
};

class AcceptComing : public Accept, public testing::WithParamInterface<ComingCase> {};

TEST_P(AcceptComing, TakesTheConnectionLongBeforeItsWaitEnds) {
  const OwnedSocket listening(test_support::ListeningSocket(GetParam().ip));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  const os::Endpoint server = LocalEndpointOf(listening);
  const milliseconds delay = GetParam().client_delay;
  auto connecting = std::async(std::launch::async, [server, delay] {
    std::this_thread::sleep_for(delay);
    return test_support::Connected(server);
  });
  // A connect on loopback returns once the connection waits in the backlog.
  if (delay == milliseconds(0)) connecting.wait();

  auto accepting = std::async(std::launch::async,
                              [&listening] { return os::Accept(listening.Get(), LongWait); });
  ASSERT_EQ(accepting.wait_for(Limit), std::future_status::ready);
  const os::Result<os::AcceptedConnection> accepted = accepting.get();
  const OwnedSocket client(connecting.get());
  ASSERT_NE(client.Get(), os::InvalidSocket);
  ASSERT_TRUE(accepted) << accepted.Failure().Code();
  const OwnedSocket server_end(accepted->socket);
  const os::Endpoint peer = os::EndpointOf(accepted->peer);
  EXPECT_EQ(peer.ip, GetParam().ip);
  EXPECT_EQ(peer.port, LocalEndpointOf(client).port);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptComing,
    testing::Values(ComingCase{"ipv4_waiting_before", "127.0.0.1", milliseconds(0)},
                    ComingCase{"ipv6_waiting_before", "::1", milliseconds(0)},
                    ComingCase{"ipv4_coming_during_the_wait", "127.0.0.1", milliseconds(100)}),
    [](const testing::TestParamInfo<ComingCase>& info) { return std::string(info.param.name); });

// The request reader must wait for a client that pauses longer than the listener's slice: the
// wait is Accept's alone, never the connection's.
TEST_F(Accept, TheAcceptedSocketHasNoReceiveTimeOutAndWaitsForData) {
  const OwnedSocket listening(test_support::ListeningSocket("127.0.0.1"));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  EXPECT_EQ(test_support::ReceiveTimeOut(listening.Get()), milliseconds(0));
  const OwnedSocket client(test_support::Connected(LocalEndpointOf(listening)));
  ASSERT_NE(client.Get(), os::InvalidSocket);
  const os::Result<os::AcceptedConnection> accepted = os::Accept(listening.Get(), milliseconds(50));
  ASSERT_TRUE(accepted) << accepted.Failure().Code();
  const OwnedSocket server(accepted->socket);
  EXPECT_EQ(test_support::ReceiveTimeOut(server.Get()), milliseconds(0));

  // Sent well after the 50 ms that Accept waited: a receive that honoured that wait as a
  // time-out would have failed first.
  auto sent = std::async(std::launch::async, [&client] {
    std::this_thread::sleep_for(milliseconds(300));
    return os::SendAll(client.Get(), "ping");
  });
  char buffer[16] = {};
  const os::Result<std::size_t> got = os::Receive(server.Get(), buffer, sizeof buffer);
  EXPECT_FALSE(sent.get().Failed());
  ASSERT_TRUE(got) << got.Failure().Code();
  EXPECT_EQ(std::string(buffer, *got), "ping");
}

}  // namespace
