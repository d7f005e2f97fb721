// The registry's bookkeeping on real loopback connections: stages and their order, an eviction
// that ends the chosen connection, and the waits for connections to end.
#include "http/connection_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "tests/support/loopback_connections.h"

namespace {

using namespace std::chrono_literals;
using http::ConnectionRegistry;
using http::RegistryEntry;

// What must happen is given this long: a busy machine running sanitizers is slow.
constexpr auto MustHappenWithin = 10s;

class ConnectionRegistryTest : public testing::Test {
 protected:
  void TearDown() override {
    for (const auto connection : handles_) {
      if (!removed_.count(&*connection)) registry_.Remove(connection);
    }
  }

  ConnectionRegistry::Handle Add() {
    handles_.push_back(registry_.Add(connections_.Connect()));
    return handles_.back();
  }

  // The sockets of one stage in its order, as a choice of who gives way sees them.
  template <class Pick>
  std::vector<os::SocketHandle> SocketsOf(Pick pick) {
    std::vector<os::SocketHandle> sockets;
    registry_.Evict([&](const ConnectionRegistry::Stages& stages)
                        -> std::optional<ConnectionRegistry::Position> {
      for (const RegistryEntry& connection : pick(stages)) sockets.push_back(connection.socket);
      return std::nullopt;
    });
    return sockets;
  }

  // Evicts the connection of `handle`, as a choice that picks it would.
  bool EvictThis(ConnectionRegistry::Handle handle) {
    return registry_.Evict([handle](const ConnectionRegistry::Stages&) {
      return std::optional<ConnectionRegistry::Position>(handle);
    });
  }

  test_support::LoopbackConnections connections_;
  ConnectionRegistry registry_;
  std::vector<ConnectionRegistry::Handle> handles_;
  std::set<const RegistryEntry*> removed_;
};

const auto Waiting = [](const ConnectionRegistry::Stages& s) -> const auto& {
  return s.waiting;
};
const auto Serving = [](const ConnectionRegistry::Stages& s) -> const auto& {
  return s.serving;
};
const auto Stalled = [](const ConnectionRegistry::Stages& s) -> const auto& {
  return s.stalled;
};

TEST_F(ConnectionRegistryTest, StagesKeepTheOrderInWhichConnectionsEnteredThem) {
  const auto first = Add();
  const auto second = Add();
  const auto third = Add();
  EXPECT_EQ(SocketsOf(Waiting),
            (std::vector<os::SocketHandle>{first->socket, second->socket, third->socket}));
  for (const auto handle : {first, second, third}) ASSERT_TRUE(registry_.MarkServing(handle));
  EXPECT_TRUE(SocketsOf(Waiting).empty());
  ASSERT_TRUE(registry_.MarkStalled(third));
  ASSERT_TRUE(registry_.MarkStalled(first));
  EXPECT_EQ(SocketsOf(Stalled), (std::vector<os::SocketHandle>{third->socket, first->socket}));
  // A stalled answer whose client takes bytes again is flowing once more.
  registry_.MarkFlowing(third);
  EXPECT_EQ(SocketsOf(Stalled), std::vector<os::SocketHandle>{first->socket});
  EXPECT_EQ(SocketsOf(Serving), (std::vector<os::SocketHandle>{second->socket, third->socket}));
  EXPECT_EQ(registry_.Count(), 3u);
}

TEST_F(ConnectionRegistryTest, AnEvictedConnectionIsShutDown_AndCannotBeServedOrStalled) {
  const auto evicted = Add();
  const auto stalled = Add();
  ASSERT_TRUE(registry_.MarkServing(stalled));
  ASSERT_TRUE(EvictThis(evicted));
  EXPECT_TRUE(connections_.Client(0).ClosedWithin(MustHappenWithin));
  EXPECT_FALSE(registry_.MarkServing(evicted));
  ASSERT_TRUE(EvictThis(stalled));
  EXPECT_TRUE(connections_.Client(1).ClosedWithin(MustHappenWithin));
  EXPECT_FALSE(registry_.MarkStalled(stalled));
  // Still counted until its own thread removes it.
  EXPECT_EQ(registry_.Count(), 2u);
}

TEST_F(ConnectionRegistryTest, AChoiceOfNoneEvictsNothing) {
  Add();
  EXPECT_FALSE(registry_.Evict([](const ConnectionRegistry::Stages&) {
    return std::optional<ConnectionRegistry::Position>();
  }));
  EXPECT_FALSE(connections_.Client(0).PeerClosed());
}

// The connection threads of these tests: each waits for its client, and removes its connection
// once the socket has ended or been shut down.
TEST_F(ConnectionRegistryTest, WaitsEndOnceTheThreadsHaveRemovedTheirConnections) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    const auto handle = Add();
    removed_.insert(&*handle);
    threads.emplace_back([this, handle] {
      char buffer[64];
      while (os::Receive(handle->socket, buffer, sizeof buffer).ValueOr(0) > 0) {
      }
      registry_.Remove(handle);
    });
  }
  ASSERT_TRUE(EvictThis(handles_[0]));
  registry_.WaitForEvicted(MustHappenWithin);
  EXPECT_EQ(registry_.Count(), 2u);

  registry_.ShutDownAllAndWait();
  EXPECT_EQ(registry_.Count(), 0u);
  for (std::size_t i = 1; i < 3; ++i)
    EXPECT_TRUE(connections_.Client(i).ClosedWithin(MustHappenWithin));
  for (auto& thread : threads) thread.join();
}

}  // namespace
