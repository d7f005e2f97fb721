// Which connection gives way when room is needed, on real loopback connections: the longest
// waiting without a complete request, passing over those whose request bytes wait unread and
// those just accepted; then the longest stalled answer; then one just accepted; never one whose
// answer is flowing.
#include "http/connection_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "os/socket.h"
#include "tests/support/socket_client.h"

namespace {

using namespace std::chrono_literals;
using test_support::SocketClient;

constexpr int AcceptWaitMs = 5000;

class ConnectionRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    const os::Result<os::SocketAddress> address = os::SocketAddressOf("127.0.0.1", 0);
    ASSERT_TRUE(address);
    const os::Result<os::SocketHandle> socket = os::OpenListeningSocket(*address);
    ASSERT_TRUE(socket);
    listening_ = *socket;
    ASSERT_FALSE(os::Bind(listening_, *address).Failed());
    ASSERT_FALSE(os::Listen(listening_, 15).Failed());
    const os::Result<os::Endpoint> local = os::LocalEndpoint(listening_);
    ASSERT_TRUE(local);
    port_ = local->port;
  }

  void TearDown() override {
    for (const auto connection : handles_) registry_.Remove(connection);
    os::Close(listening_);
  }

  // A new connection, added to the registry; `request` is sent first unless empty, and is then
  // waiting unread at the server's end.
  std::size_t Connect(const std::string& request = "") {
    clients_.push_back(std::make_unique<SocketClient>(port_, 5000ms));
    EXPECT_TRUE(clients_.back()->Connected());
    if (!request.empty()) {
      EXPECT_TRUE(clients_.back()->Send(request));
    }
    const os::Result<os::AcceptedConnection> accepted =
        os::Accept(listening_, std::chrono::milliseconds(AcceptWaitMs));
    EXPECT_TRUE(accepted);
    if (!request.empty()) {
      // Until the bytes have crossed loopback.
      const auto end = std::chrono::steady_clock::now() + 5s;
      while (os::UnreadBytes(accepted->socket).ValueOr(0) == 0 &&
             std::chrono::steady_clock::now() < end) {
      }
    }
    handles_.push_back(registry_.Add(*accepted, Unlimited));
    return handles_.size() - 1;
  }

  // Which connections were made to give way, by index.
  std::vector<std::size_t> Evicted() const {
    std::vector<std::size_t> evicted;
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      if (clients_[i]->ClosedWithin(i == 0 ? 2000ms : 200ms)) evicted.push_back(i);
    }
    return evicted;
  }

  bool EvictOne() { return registry_.EvictForRoom(0ms); }

  static constexpr std::size_t Unlimited = 1000;
  os::SocketHandle listening_ = os::InvalidSocket;
  std::uint16_t port_ = 0;
  http::ConnectionRegistry registry_;
  std::vector<std::unique_ptr<SocketClient>> clients_;
  std::vector<http::ConnectionRegistry::Handle> handles_;
};

TEST_F(ConnectionRegistryTest, AConnectionWhoseRequestWaitsUnread_IsPassedOver) {
  Connect("GET / HTTP/1.1\r\n\r\n");  // accepted first, its thread has not read yet
  Connect();                          // idle
  ASSERT_TRUE(EvictOne());
  EXPECT_EQ(Evicted(), std::vector<std::size_t>{1});
}

TEST_F(ConnectionRegistryTest, StalledAnswersGiveWayAfterTheWaiting_LongestStalledFirst) {
  const std::size_t flowing = Connect();
  const std::size_t stalled_second = Connect();
  const std::size_t stalled_first = Connect();
  const std::size_t unread = Connect("GET / HTTP/1.1\r\n\r\n");
  const std::size_t idle = Connect();
  for (const std::size_t i : {flowing, stalled_second, stalled_first}) {
    ASSERT_TRUE(registry_.MarkServing(handles_[i]));
  }
  ASSERT_TRUE(registry_.MarkStalled(handles_[stalled_first]));
  ASSERT_TRUE(registry_.MarkStalled(handles_[stalled_second]));
  // A stalled answer whose client takes bytes again is flowing once more.
  ASSERT_TRUE(registry_.MarkStalled(handles_[flowing]));
  registry_.MarkFlowing(handles_[flowing]);
  // Past the moment in which a request sent right after connecting is still on its way.
  std::this_thread::sleep_for(200ms);

  ASSERT_TRUE(EvictOne());
  EXPECT_EQ(Evicted(), std::vector<std::size_t>{idle});
  ASSERT_TRUE(EvictOne());
  ASSERT_TRUE(EvictOne());
  EXPECT_FALSE(EvictOne());  // the flowing answer and the unread request are never chosen
  EXPECT_EQ(Evicted(), (std::vector<std::size_t>{stalled_second, stalled_first, idle}));
  EXPECT_FALSE(registry_.MarkStalled(handles_[stalled_first]));
  (void)unread;
}

TEST_F(ConnectionRegistryTest, AConnectionJustAccepted_GivesWayOnlyAfterStalledAnswers) {
  const std::size_t stalled = Connect();
  ASSERT_TRUE(registry_.MarkServing(handles_[stalled]));
  ASSERT_TRUE(registry_.MarkStalled(handles_[stalled]));
  Connect();  // its request may still be on its way
  ASSERT_TRUE(EvictOne());
  EXPECT_EQ(Evicted(), std::vector<std::size_t>{stalled});
}

TEST_F(ConnectionRegistryTest, TheConnectionThatNeedsRoomIsSpared) {
  Connect();
  const std::size_t needing = Connect();
  ASSERT_TRUE(registry_.EvictForRoom(0ms, &*handles_[needing]));
  EXPECT_EQ(Evicted(), std::vector<std::size_t>{0});
  EXPECT_FALSE(registry_.EvictForRoom(0ms, &*handles_[needing]));
}

}  // namespace
