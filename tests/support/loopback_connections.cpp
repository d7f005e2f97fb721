#include "tests/support/loopback_connections.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/listening_socket.h"

namespace test_support {
namespace {

using namespace std::chrono_literals;

constexpr int ListenBacklog = 64;
constexpr auto ConnectWait = 5000ms;
constexpr auto AcceptWait = 10s;
constexpr auto ArrivalWait = 10s;
constexpr auto ArrivalPoll = 1ms;

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Until the bytes sent to `socket` have crossed loopback, or the wait is over.
void WaitForUnreadBytes(os::SocketHandle socket) {
  const auto end = std::chrono::steady_clock::now() + ArrivalWait;
  while (os::UnreadBytes(socket).ValueOr(0) == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(ArrivalPoll);
  }
}

}  // namespace

LoopbackConnections::LoopbackConnections()
    : listening_(ListeningSocket("127.0.0.1", 0, ListenBacklog)) {
  Require(listening_.Get() != os::InvalidSocket, "cannot listen on loopback");
  port_ = LocalPortOf(listening_.Get());
  Require(port_ != 0, "no local address");
}

os::AcceptedConnection LoopbackConnections::Connect(const std::string& request) {
  clients_.push_back(std::make_unique<SocketClient>(port_, ConnectWait));
  EXPECT_TRUE(clients_.back()->Connected());
  if (!request.empty()) {
    EXPECT_TRUE(clients_.back()->Send(request));
  }
  const os::Result<os::AcceptedConnection> accepted = os::Accept(listening_.Get(), AcceptWait);
  Require(accepted.Ok(), "nothing to accept");
  if (!request.empty()) WaitForUnreadBytes(accepted->socket);
  return *accepted;
}

}  // namespace test_support
