// The socket calls of the HTTP listener on Windows: real sockets on loopback, each wait bounded.
// What every system's Accept does alike is in tests/os/accept_test.cpp.
#include "os/socket.h"

#include <gtest/gtest.h>
// winsock2.h brings windows.h after itself, as it must come.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "os/error_text.h"
#include "os/thread.h"
#include "tests/os/socket_probes.h"
#include "tests/support/listening_socket.h"
#include "tests/support/owned_socket.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int WaitMs = 5000;
constexpr milliseconds Wait(WaitMs);

class Socket : public test_support::OwnedSocket {
 public:
  using OwnedSocket::OwnedSocket;
  SOCKET Raw() const { return static_cast<SOCKET>(Get()); }
};

class Sockets : public ::testing::Test {
 protected:
  void SetUp() override {
    const os::Error error = os::StartSocketLibrary();
    ASSERT_FALSE(error.Failed()) << os::SocketErrorText(error);
  }

  // A listening socket on `ip` and a port that the system picks.
  static os::SocketHandle Listening(const std::string& ip, std::uint16_t port = 0) {
    return test_support::ListeningSocket(ip, port);
  }

  // A blocking client connected to the endpoint.
  static os::SocketHandle Connected(const os::Endpoint& to) { return test_support::Connected(to); }

  static bool Inheritable(os::SocketHandle socket) {
    DWORD flags = 0;
    return GetHandleInformation(reinterpret_cast<HANDLE>(socket), &flags) &&
           (flags & HANDLE_FLAG_INHERIT) != 0;
  }

  // Everything until the peer shuts its sending side down, or `limit` bytes.
  static std::string ReceiveAll(SOCKET socket, std::size_t limit) {
    std::string all;
    char buffer[65536];
    while (all.size() < limit) {
      const int got = recv(socket, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      all.append(buffer, static_cast<std::size_t>(got));
    }
    return all;
  }
};

TEST_F(Sockets, ListensOnIpv4AndIpv6LoopbackNeverInherited) {
  const Socket v4(Listening("127.0.0.1"));
  ASSERT_NE(v4.Get(), os::InvalidSocket) << os::SocketErrorText(os::Error(WSAGetLastError()));
  const os::Result<os::Endpoint> v4_end = os::LocalEndpoint(v4.Get());
  ASSERT_TRUE(v4_end);
  EXPECT_EQ(v4_end->ip, "127.0.0.1");
  EXPECT_NE(v4_end->port, 0);
  EXPECT_FALSE(Inheritable(v4.Get()));

  ASSERT_TRUE(os::Ipv6Available());
  const Socket v6(Listening("::1"));
  ASSERT_NE(v6.Get(), os::InvalidSocket);
  const os::Result<os::Endpoint> v6_end = os::LocalEndpoint(v6.Get());
  ASSERT_TRUE(v6_end);
  EXPECT_EQ(v6_end->ip, "::1");
  EXPECT_FALSE(Inheritable(v6.Get()));
}

TEST_F(Sockets, Ipv4AndIpv6SocketsShareAPort) {
  const Socket v6(Listening("::"));
  ASSERT_NE(v6.Get(), os::InvalidSocket);
  const std::uint16_t port = os::LocalEndpoint(v6.Get())->port;
  // IPv6-only: the IPv4 socket takes the same port beside it.
  const Socket v4(Listening("0.0.0.0", port));
  EXPECT_NE(v4.Get(), os::InvalidSocket) << "port " << port;
}

TEST_F(Sockets, NoOtherSocketBindsBesideAListeningOne) {
  const Socket held(Listening("127.0.0.1"));
  ASSERT_NE(held.Get(), os::InvalidSocket);
  const std::uint16_t port = os::LocalEndpoint(held.Get())->port;
  const os::Result<os::SocketAddress> address = os::SocketAddressOf("127.0.0.1", port);
  ASSERT_TRUE(address);

  // Not even one that asks for address reuse, as Windows would otherwise allow.
  const Socket reusing(static_cast<os::SocketHandle>(socket(AF_INET, SOCK_STREAM, 0)));
  const BOOL on = TRUE;
  ASSERT_EQ(setsockopt(reusing.Raw(), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on),
                       sizeof on),
            0);
  ASSERT_NE(bind(reusing.Raw(), reinterpret_cast<const sockaddr*>(address->bytes),
                 static_cast<int>(address->length)),
            0)
      << "a second socket bound to a port held exclusively";
  const int error = WSAGetLastError();
  EXPECT_TRUE(error == WSAEADDRINUSE || error == WSAEACCES) << error;

  const os::Result<os::SocketHandle> second = os::OpenListeningSocket(*address);
  ASSERT_TRUE(second);
  const Socket second_socket(*second);
  EXPECT_EQ(os::Bind(*second, *address), os::Error(WSAEADDRINUSE));
}

TEST_F(Sockets, AcceptedConnectionBlocksIsNotInheritedAndCarriesBothWays) {
  const Socket listening(Listening("127.0.0.1"));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  const Socket client(Connected(*os::LocalEndpoint(listening.Get())));
  ASSERT_NE(client.Get(), os::InvalidSocket);
  const os::Result<os::AcceptedConnection> accepted = os::Accept(listening.Get(), milliseconds(50));
  ASSERT_TRUE(accepted) << os::SocketErrorText(accepted.Failure());
  const Socket server(accepted->socket);
  EXPECT_EQ(os::EndpointOf(accepted->peer).ip, "127.0.0.1");
  EXPECT_FALSE(Inheritable(server.Get()));

  // It waits without limit, whatever Accept's wait was: a client that pauses longer than that is
  // still heard.
  auto pinged = std::async(std::launch::async, [&client] {
    std::this_thread::sleep_for(milliseconds(300));
    return send(client.Raw(), "ping", 4, 0);
  });
  char first[16] = {};
  const os::Result<std::size_t> pinged_bytes = os::Receive(server.Get(), first, sizeof first);
  EXPECT_EQ(pinged.get(), 4);
  ASSERT_TRUE(pinged_bytes) << os::SocketErrorText(pinged_bytes.Failure());
  EXPECT_EQ(std::string(first, *pinged_bytes), "ping");

  // Blocking: with a receive time-out, an empty socket times out rather than saying "would
  // block".
  const DWORD timeout_ms = 200;
  ASSERT_EQ(setsockopt(server.Raw(), SOL_SOCKET, SO_RCVTIMEO,
                       reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms),
            0);
  char byte;
  const os::Result<std::size_t> nothing = os::Receive(server.Get(), &byte, 1);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.Failure(), os::Error(WSAETIMEDOUT));

  ASSERT_EQ(send(client.Raw(), "ping", 4, 0), 4);
  ASSERT_TRUE(os::WaitReadable(server.Get(), WaitMs).ValueOr(false));
  char buffer[16] = {};
  const os::Result<std::size_t> got = os::Receive(server.Get(), buffer, sizeof buffer);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(buffer, *got), "ping");

  EXPECT_FALSE(os::SendAll(server.Get(), "HTTP/1.1 200 OK\r\n\r\n", "body").Failed());
  os::ShutdownSending(server.Get());
  EXPECT_EQ(ReceiveAll(client.Raw(), 1000), "HTTP/1.1 200 OK\r\n\r\nbody");

  // The client's end of input reaches the server as a readable socket and 0 bytes.
  shutdown(client.Raw(), SD_SEND);
  ASSERT_TRUE(os::WaitReadable(server.Get(), WaitMs).ValueOr(false));
  EXPECT_EQ(os::Receive(server.Get(), buffer, sizeof buffer).ValueOr(99), 0u);
}

TEST_F(Sockets, SendAllSendsLargeAnswersWhole) {
  const Socket listening(Listening("::1"));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  const Socket client(Connected(*os::LocalEndpoint(listening.Get())));
  ASSERT_NE(client.Get(), os::InvalidSocket);
  ASSERT_TRUE(os::WaitReadable(listening.Get(), WaitMs).ValueOr(false));
  const os::Result<os::AcceptedConnection> accepted = os::Accept(listening.Get(), Wait);
  ASSERT_TRUE(accepted);
  const Socket server(accepted->socket);

  const std::string head(1000, 'h');
  std::string body(8 << 20, 'b');
  body.back() = 'e';
  auto received = std::async(
      std::launch::async, [&] { return ReceiveAll(client.Raw(), head.size() + body.size() + 1); });
  EXPECT_FALSE(os::SendAll(server.Get(), head, body).Failed());
  os::ShutdownSending(server.Get());
  ASSERT_EQ(received.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const std::string all = received.get();
  EXPECT_EQ(all.size(), head.size() + body.size());
  EXPECT_TRUE(all == head + body);
}

TEST_F(Sockets, WaitReadableTimesOut) {
  const Socket listening(Listening("127.0.0.1"));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  const auto start = Clock::now();
  const os::Result<bool> ready = os::WaitReadable(listening.Get(), 150);
  const auto took = Clock::now() - start;
  ASSERT_TRUE(ready) << os::SocketErrorText(ready.Failure());
  EXPECT_FALSE(*ready);
  EXPECT_GE(took, milliseconds(100));
  EXPECT_LT(took, milliseconds(WaitMs));
}

// How the listener's stop ends a connection thread that waits for a silent client, or one that
// blocks reading a request that stopped half-way.
TEST_F(Sockets, ShutdownFromAnotherThreadEndsAWaitOrAReadWithoutLimit) {
  const Socket listening(Listening("127.0.0.1"));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  for (const bool reading : {false, true}) {
    SCOPED_TRACE(reading ? "read" : "wait");
    const Socket client(Connected(*os::LocalEndpoint(listening.Get())));
    ASSERT_TRUE(os::WaitReadable(listening.Get(), WaitMs).ValueOr(false));
    const os::Result<os::AcceptedConnection> accepted = os::Accept(listening.Get(), Wait);
    ASSERT_TRUE(accepted);
    const Socket server(accepted->socket);

    auto ended = std::async(std::launch::async, [&] {
      if (reading) {
        char buffer[16];
        (void)os::Receive(server.Get(), buffer, sizeof buffer);
      } else {
        (void)os::WaitReadable(server.Get(), -1);
      }
    });
    const bool early = ended.wait_for(milliseconds(200)) == std::future_status::ready;
    os::ShutdownBoth(server.Get());
    const bool woken = ended.wait_for(milliseconds(WaitMs)) == std::future_status::ready;
    // Whatever happened, the client's data ends the call, so that the test never hangs here.
    if (!woken) send(client.Raw(), "x", 1, 0);
    EXPECT_FALSE(early);
    EXPECT_TRUE(woken) << "a shutdown did not end the call";
  }
}

// How a stop wakes its listener thread: the stop shuts the socket down and closes it while an
// Accept waits, and the wait ends long before it would have.
TEST_F(Sockets, ClosingAListeningSocketEndsAWaitingAccept) {
  Socket listening(Listening("127.0.0.1"));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  const os::SocketHandle socket = listening.Release();
  auto waited = std::async(std::launch::async, [socket] {
    const auto start = Clock::now();
    (void)os::Accept(socket, milliseconds(60'000));
    return Clock::now() - start;
  });
  std::this_thread::sleep_for(milliseconds(50));
  os::ShutdownBoth(socket);
  os::Close(socket);
  ASSERT_EQ(waited.wait_for(milliseconds(WaitMs)), std::future_status::ready);
  EXPECT_LT(waited.get(), milliseconds(2000));
}

struct ShortageCase {
  const char* name;
  int code;
  bool shortage;
};

class ResourceShortage : public testing::TestWithParam<ShortageCase> {};

// A shortage makes a waiting connection give way; any other failure of an accept is a slice
// without a connection.
TEST_P(ResourceShortage, IsTheSystemOutOfHandlesBuffersOrMemory) {
  EXPECT_EQ(os::IsResourceShortage(os::Error(GetParam().code)), GetParam().shortage);
}

INSTANTIATE_TEST_SUITE_P(Table, ResourceShortage,
                         testing::Values(
                             // Winsock's own words for it.
                             ShortageCase{"no_socket_handle", WSAEMFILE, true},
                             ShortageCase{"no_buffer_space", WSAENOBUFS, true},
                             ShortageCase{"not_enough_memory", WSA_NOT_ENOUGH_MEMORY, true},
                             // The system's, from a call beneath Winsock.
                             ShortageCase{"too_many_open_files", ERROR_TOO_MANY_OPEN_FILES, true},
                             ShortageCase{"out_of_memory", ERROR_OUTOFMEMORY, true},
                             ShortageCase{"no_system_resources", ERROR_NO_SYSTEM_RESOURCES, true},
                             ShortageCase{"nonpaged_pool", ERROR_NONPAGED_SYSTEM_RESOURCES, true},
                             ShortageCase{"paged_pool", ERROR_PAGED_SYSTEM_RESOURCES, true},
                             ShortageCase{"commitment_limit", ERROR_COMMITMENT_LIMIT, true},
                             ShortageCase{"quota", ERROR_NOT_ENOUGH_QUOTA, true},
                             // Nothing has run short.
                             ShortageCase{"none", 0, false},
                             ShortageCase{"timed_out", WSAETIMEDOUT, false},
                             ShortageCase{"would_block", WSAEWOULDBLOCK, false},
                             ShortageCase{"connection_reset", WSAECONNRESET, false},
                             ShortageCase{"connection_aborted", WSAECONNABORTED, false},
                             ShortageCase{"interrupted", WSAEINTR, false},
                             ShortageCase{"cancelled", WSA_OPERATION_ABORTED, false},
                             ShortageCase{"not_a_socket", WSAENOTSOCK, false},
                             // Accept reports Wine's shortage as WSAEMFILE, not as this.
                             ShortageCase{"invalid_argument", WSAEINVAL, false},
                             ShortageCase{"access_denied", ERROR_ACCESS_DENIED, false}),
                         [](const testing::TestParamInfo<ShortageCase>& info) {
                           return std::string(info.param.name);
                         });

// WSAEINVAL is Wine's word for a shortage only from a socket that listens.
TEST_F(Sockets, AcceptOnASocketThatDoesNotListen_IsNoShortage) {
  const Socket listening(Listening("127.0.0.1"));
  ASSERT_NE(listening.Get(), os::InvalidSocket);
  const Socket client(Connected(*os::LocalEndpoint(listening.Get())));
  ASSERT_NE(client.Get(), os::InvalidSocket);
  const os::Result<os::AcceptedConnection> accepted = os::Accept(listening.Get(), Wait);
  ASSERT_TRUE(accepted) << os::SocketErrorText(accepted.Failure());
  const Socket server(accepted->socket);
  // A byte to read, so that Accept's wait ends and it calls accept on the connected socket.
  ASSERT_EQ(send(client.Raw(), "x", 1, 0), 1);
  const os::Result<os::AcceptedConnection> none = os::Accept(server.Get(), Wait);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.Failure(), os::Error(WSAEINVAL));
  EXPECT_FALSE(os::IsResourceShortage(none.Failure()));
}

TEST(Thread, DetachedThreadRunsItsBodyOnTheGivenStack) {
  std::promise<int> ran;
  std::future<int> result = ran.get_future();
  const os::Error error = os::StartDetachedThread(256 * 1024, [&ran] {
    char deep[128 * 1024];
    deep[0] = 1;
    deep[sizeof deep - 1] = 2;
    ran.set_value(deep[0] + deep[sizeof deep - 1]);
  });
  ASSERT_FALSE(error.Failed()) << error.Code();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(result.get(), 3);
}

// Not waited for at its start, a thread still tells once it has begun, and runs its body.
TEST(Thread, AnUnawaitedThreadTellsThatItBeganAndRunsItsBody) {
  std::promise<int> ran;
  std::future<int> result = ran.get_future();
  os::Result<os::NewThread> started =
      os::StartDetachedThreadUnawaited(64 * 1024, [&ran] { ran.set_value(7); });
  ASSERT_TRUE(started) << started.Failure().Code();
  const std::optional<os::Error> began = started->Began(os::NewThread::UntilKnown);
  ASSERT_TRUE(began.has_value());
  EXPECT_FALSE(began->Failed()) << began->Code();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(result.get(), 7);
}

TEST(Thread, PriorityIsRaisedAndNewThreadsStartAtNormal) {
  const os::Result<os::RaisedPriority> raised = os::TryRaiseCurrentThreadPriority();
  ASSERT_TRUE(raised) << raised.Failure().Code();
  EXPECT_EQ(raised->previous, THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(raised->new_threads_start_at_previous);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);

  std::promise<int> seen;
  std::future<int> priority = seen.get_future();
  ASSERT_FALSE(os::StartDetachedThread(64 * 1024, [&seen] {
                 seen.set_value(GetThreadPriority(GetCurrentThread()));
               }).Failed());
  ASSERT_EQ(priority.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(priority.get(), THREAD_PRIORITY_NORMAL);

  os::RestoreCurrentThreadPriority(raised->previous);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

}  // namespace
