// How an Acceptor hands over the connections of its listening socket, the same on every system:
// real sockets on loopback, each wait bounded.
#include "os/acceptor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "os/socket.h"
#include "tests/os/socket_probes.h"
#include "tests/support/listening_socket.h"
#include "tests/support/owned_socket.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test_support::OwnedSocket;

// Far beyond what any step here takes on a busy machine, yet short enough to fail a hang.
constexpr milliseconds Limit(10'000);
// A wait that no case here sits out: Accept must end long before it.
constexpr milliseconds LongWait(30'000);
constexpr int Clients = 5;

class Acceptor : public testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() { ASSERT_FALSE(os::StartSocketLibrary().Failed()); }

  static std::uint16_t PortOf(os::SocketHandle socket) {
    return os::LocalEndpoint(socket).ValueOr(os::Endpoint{}).port;
  }
};

// Connected before the first Accept, one after another: handed over in that order, each with its
// client's address, and blocking, so that a receive waits for a client that sends late.
TEST_P(Acceptor, HandsOverConnectionsInTheOrderTheyCameWithTheirPeersAndBlocking) {
  const OwnedSocket listening(test_support::ListeningSocket(GetParam()));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  const os::Endpoint server = os::LocalEndpoint(listening.Get()).ValueOr(os::Endpoint{});
  os::Acceptor acceptor(listening.Get());
  std::vector<OwnedSocket> clients;
  for (int c = 0; c < Clients; ++c) {
    clients.emplace_back(test_support::Connected(server));
    ASSERT_NE(clients.back().Get(), os::InvalidSocket);
  }
  std::vector<OwnedSocket> accepted;
  for (int c = 0; c < Clients; ++c) {
    const os::Result<os::AcceptedConnection> taken = acceptor.Accept(Limit);
    ASSERT_TRUE(taken) << "connection " << c << ": " << taken.Failure().Code();
    accepted.emplace_back(taken->socket);
    const os::Endpoint peer = os::EndpointOf(taken->peer);
    EXPECT_EQ(peer.ip, GetParam());
    EXPECT_EQ(peer.port, PortOf(clients[c].Get())) << "connection " << c;
  }

  auto sent = std::async(std::launch::async, [&clients] {
    std::this_thread::sleep_for(milliseconds(300));
    return os::SendAll(clients.back().Get(), "ping");
  });
  char buffer[16] = {};
  const os::Result<std::size_t> got = os::Receive(accepted.back().Get(), buffer, sizeof buffer);
  EXPECT_FALSE(sent.get().Failed());
  ASSERT_TRUE(got) << got.Failure().Code();
  EXPECT_EQ(std::string(buffer, *got), "ping");
}

// How a stop wakes the listener thread: shutting the listening socket down ends a waiting Accept
// long before its wait, and the Acceptor then goes without a wait of its own.
TEST_P(Acceptor, AShutdownOfTheListeningSocketEndsAWaitingAccept) {
  const OwnedSocket listening(test_support::ListeningSocket(GetParam()));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  const os::SocketHandle socket = listening.Get();
  auto waited = std::async(std::launch::async, [socket] {
    os::Acceptor acceptor(socket);
    const auto start = Clock::now();
    const bool accepted = static_cast<bool>(acceptor.Accept(LongWait));
    return std::make_pair(accepted, Clock::now() - start);
  });
  std::this_thread::sleep_for(milliseconds(200));
  os::ShutdownBoth(socket);
  ASSERT_EQ(waited.wait_for(Limit), std::future_status::ready);
  const auto [accepted, took] = waited.get();
  EXPECT_FALSE(accepted);
  EXPECT_LT(took, Limit);
}

INSTANTIATE_TEST_SUITE_P(Table, Acceptor, testing::Values("127.0.0.1", "::1"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return std::string(info.param == "::1" ? "ipv6" : "ipv4");
                         });

}  // namespace
