// How the listener's sockets wait on POSIX systems: real sockets on loopback, each wait bounded.
// What every system's Accept does alike is in tests/os/accept_test.cpp.
#include "os/socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/os/socket_probes.h"
#include "tests/support/listening_socket.h"
#include "tests/support/owned_socket.h"

namespace {

using std::chrono::milliseconds;
using test_support::OwnedSocket;

constexpr auto Limit = milliseconds(5000);

int Fd(const OwnedSocket& socket) {
  return static_cast<int>(socket.Get());
}

// A socket listening on 127.0.0.1.
os::SocketHandle Listening() {
  return test_support::ListeningSocket("127.0.0.1", 0);
}

// How a stop wakes its listener thread long before the slice is over: poll() reports a listening
// socket that was shut down at once, and accept4() then fails.
TEST(ListeningSocket, ShutdownEndsAWaitingAcceptAtOnce) {
  const OwnedSocket listening(Listening());
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  auto accepted = std::async(std::launch::async, [&listening] {
    return os::Accept(listening.Get(), milliseconds(60'000));
  });
  std::this_thread::sleep_for(milliseconds(100));
  os::ShutdownBoth(listening.Get());
  ASSERT_EQ(accepted.wait_for(Limit), std::future_status::ready);
  EXPECT_FALSE(accepted.get());
}

// The listening socket never blocks, so that Accept waits only in its poll; the accepted socket
// takes nothing of that and blocks, and no child process inherits either.
TEST(ListeningSocket, TheAcceptedSocketIsPlainWhateverTheListeningSocketIs) {
  const OwnedSocket listening(Listening());
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  EXPECT_NE(fcntl(Fd(listening), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(Fd(listening), F_GETFD) & FD_CLOEXEC, 0);
  const OwnedSocket client(test_support::Connected(*os::LocalEndpoint(listening.Get())));
  ASSERT_NE(client.Get(), os::InvalidSocket);
  const os::Result<os::AcceptedConnection> accepted = os::Accept(listening.Get(), Limit);
  ASSERT_TRUE(accepted) << accepted.Failure().Code();
  const OwnedSocket server(accepted->socket);
  EXPECT_EQ(fcntl(Fd(server), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(Fd(server), F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
