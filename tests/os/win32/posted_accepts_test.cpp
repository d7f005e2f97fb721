// The accepts that an Acceptor keeps posted ahead on Windows: the system takes connections into
// them while the thread that accepts does other work, and they go with the Acceptor.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <vector>

#include "os/acceptor.h"
#include "os/socket.h"
#include "tests/os/socket_probes.h"
#include "tests/support/listening_socket.h"
#include "tests/support/owned_socket.h"

namespace {

using std::chrono::milliseconds;
using test_support::OwnedSocket;

constexpr int Backlog = 15;
// More than the backlog holds (its room and one), fewer than it holds with the posted accepts.
constexpr int PastTheBacklog = Backlog + 9;
// A handshake dropped by a full backlog is sent again after 1 s, 3 s, 7 s...: a connect that
// waits for a thread that accepts meets this limit, one taken by the system does not.
constexpr milliseconds ConnectLimit(30'000);
constexpr milliseconds Limit(10'000);

class PostedAccepts : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_FALSE(os::StartSocketLibrary().Failed()); }
};

// Connects one after another, on a thread of its own, so that a connect that never completes
// fails the test instead of hanging it.
std::future<std::vector<os::SocketHandle>> ConnectAll(const os::Endpoint& server, int count) {
  return std::async(std::launch::async, [server, count] {
    std::vector<os::SocketHandle> clients;
    for (int c = 0; c < count; ++c) clients.push_back(test_support::Connected(server));
    return clients;
  });
}

std::vector<OwnedSocket> Owned(const std::vector<os::SocketHandle>& sockets) {
  std::vector<OwnedSocket> owned;
  for (const os::SocketHandle socket : sockets) owned.emplace_back(socket);
  return owned;
}

TEST_F(PostedAccepts, TakeConnectionsPastTheBacklogWhileTheThreadDoesNotAccept) {
  const OwnedSocket listening(test_support::ListeningSocket("127.0.0.1", 0, Backlog));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  const os::Endpoint server = os::LocalEndpoint(listening.Get()).ValueOr(os::Endpoint{});
  os::Acceptor acceptor(listening.Get());
  // The first call posts the accepts; nothing has come yet.
  EXPECT_FALSE(acceptor.Accept(milliseconds(0)));

  auto connecting = ConnectAll(server, PastTheBacklog);
  if (connecting.wait_for(ConnectLimit) != std::future_status::ready) {
    // Whatever waits still gets its connection, so that the test ends.
    std::vector<OwnedSocket> drained;
    while (connecting.wait_for(milliseconds(0)) != std::future_status::ready) {
      if (auto taken = acceptor.Accept(milliseconds(100))) drained.emplace_back(taken->socket);
    }
    FAIL() << "connects past the backlog waited for a thread that accepts";
  }
  const std::vector<OwnedSocket> clients = Owned(connecting.get());
  for (const OwnedSocket& client : clients) ASSERT_NE(client.Get(), os::InvalidSocket);

  for (const OwnedSocket& client : clients) {
    const os::Result<os::AcceptedConnection> taken = acceptor.Accept(Limit);
    ASSERT_TRUE(taken) << taken.Failure().Code();
    const OwnedSocket server_end(taken->socket);
    EXPECT_EQ(os::EndpointOf(taken->peer).port, test_support::LocalPortOf(client.Get()));
  }
}

bool PeerClosed(const OwnedSocket& client) {
  const os::Result<bool> readable = os::WaitReadable(client.Get(), static_cast<int>(Limit.count()));
  if (!readable || !*readable) return false;
  char byte = 0;
  const os::Result<std::size_t> got = os::Receive(client.Get(), &byte, 1);
  return !got || *got == 0;
}

// As at a stop: the accepts still posted are cancelled, and a connection that the system took
// into one and nobody was handed is closed. The listening socket serves an Acceptor after it.
TEST_F(PostedAccepts, GoWithTheAcceptorClosingTheConnectionsTheyTook) {
  const OwnedSocket listening(test_support::ListeningSocket("127.0.0.1", 0, Backlog));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  const os::Endpoint server = os::LocalEndpoint(listening.Get()).ValueOr(os::Endpoint{});
  std::vector<OwnedSocket> clients;
  {
    os::Acceptor acceptor(listening.Get());
    EXPECT_FALSE(acceptor.Accept(milliseconds(0)));
    auto connecting = ConnectAll(server, 3);
    ASSERT_EQ(connecting.wait_for(ConnectLimit), std::future_status::ready);
    clients = Owned(connecting.get());
    const os::Result<os::AcceptedConnection> first = acceptor.Accept(Limit);
    ASSERT_TRUE(first) << first.Failure().Code();
    const OwnedSocket first_end(first->socket);
  }
  clients.emplace_back(test_support::Connected(server));
  for (const OwnedSocket& client : clients) ASSERT_NE(client.Get(), os::InvalidSocket);

  // Those still in the backlog come first, then the new client's.
  os::Acceptor after(listening.Get());
  std::vector<OwnedSocket> handed_over;
  std::vector<std::uint16_t> handed_over_ports;
  while (handed_over_ports.empty() ||
         handed_over_ports.back() != test_support::LocalPortOf(clients.back().Get())) {
    const os::Result<os::AcceptedConnection> taken = after.Accept(Limit);
    ASSERT_TRUE(taken) << taken.Failure().Code();
    handed_over.emplace_back(taken->socket);
    handed_over_ports.push_back(os::EndpointOf(taken->peer).port);
    ASSERT_LE(handed_over.size(), clients.size());
  }
  for (std::size_t c = 1; c + 1 < clients.size(); ++c) {
    const std::uint16_t port = test_support::LocalPortOf(clients[c].Get());
    if (std::find(handed_over_ports.begin(), handed_over_ports.end(), port) !=
        handed_over_ports.end()) {
      continue;
    }
    EXPECT_TRUE(PeerClosed(clients[c])) << "client " << c << " neither handed over nor closed";
  }
}

}  // namespace
