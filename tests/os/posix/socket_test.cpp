// How the listener's sockets wait on POSIX systems: real sockets on loopback, each wait bounded.
#include "os/socket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "tests/os/test_sockets.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int SliceMs = 200;
constexpr auto Limit = milliseconds(5000);

class Descriptor : public os_test::OwnedSocket {
 public:
  using OwnedSocket::OwnedSocket;
  int Fd() const { return static_cast<int>(Get()); }
};

// A socket listening on 127.0.0.1 whose Accept waits `wait_ms`.
os::SocketHandle Listening(int wait_ms) {
  return os_test::Listening("127.0.0.1", 0, wait_ms);
}

os::SocketHandle ConnectedTo(const Descriptor& listening) {
  const os::Result<os::Endpoint> local = os::LocalEndpoint(listening.Get());
  const os::Result<os::SocketAddress> address = os::SocketAddressOf(local->ip, local->port);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<const sockaddr*>(address->bytes), address->length) != 0) {
    close(fd);
    return os::InvalidSocket;
  }
  return fd;
}

TEST(ListeningSocket, AcceptWithNothingComingFailsAfterItsWait) {
  const Descriptor listening(Listening(SliceMs));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  const auto start = Clock::now();
  EXPECT_FALSE(os::Accept(listening.Get()));
  const auto took = Clock::now() - start;
  EXPECT_GE(took, milliseconds(SliceMs - 50));
  EXPECT_LT(took, Limit);
}

TEST(ListeningSocket, AcceptTakesAConnectionThatComesWhileItWaits) {
  const Descriptor listening(Listening(static_cast<int>(Limit.count())));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  auto client = std::async(std::launch::async, [&listening] {
    std::this_thread::sleep_for(milliseconds(100));
    return ConnectedTo(listening);
  });
  const os::Result<os::AcceptedConnection> accepted = os::Accept(listening.Get());
  const Descriptor client_end(client.get());
  ASSERT_TRUE(accepted) << accepted.Failure().Code();
  const Descriptor server_end(accepted->socket);
  EXPECT_EQ(os::EndpointOf(accepted->peer).ip, "127.0.0.1");
}

// How a stop wakes its listener thread long before the slice is over.
TEST(ListeningSocket, ShutdownEndsAWaitingAcceptAtOnce) {
  const Descriptor listening(Listening(60'000));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  auto accepted =
      std::async(std::launch::async, [&listening] { return os::Accept(listening.Get()); });
  std::this_thread::sleep_for(milliseconds(100));
  os::ShutdownBoth(listening.Get());
  ASSERT_EQ(accepted.wait_for(Limit), std::future_status::ready);
  EXPECT_FALSE(accepted.get());
}

// An accepted socket takes its listening socket's receive time-out; the request reader must
// still wait for a client that pauses longer than that.
TEST(ListeningSocket, AConnectionsReceiveWaitsPastTheListeningSocketsWait) {
  const Descriptor listening(Listening(50));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  const Descriptor client(ConnectedTo(listening));
  ASSERT_NE(client.Get(), os::InvalidSocket);
  const os::Result<os::AcceptedConnection> accepted = os::Accept(listening.Get());
  ASSERT_TRUE(accepted);
  const Descriptor server(accepted->socket);

  auto sent = std::async(std::launch::async, [&client] {
    std::this_thread::sleep_for(milliseconds(300));
    return send(client.Fd(), "ping", 4, MSG_NOSIGNAL);
  });
  char buffer[16] = {};
  const os::Result<std::size_t> got = os::Receive(server.Get(), buffer, sizeof buffer);
  EXPECT_EQ(sent.get(), 4);
  ASSERT_TRUE(got) << got.Failure().Code();
  EXPECT_EQ(std::string(buffer, *got), "ping");
}

}  // namespace
