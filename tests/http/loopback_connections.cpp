#include "tests/http/loopback_connections.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace http_test {
namespace {

using namespace std::chrono_literals;

constexpr auto AcceptWait = 10s;

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

}  // namespace

LoopbackConnections::LoopbackConnections() {
  const os::Result<os::SocketAddress> address = os::SocketAddressOf("127.0.0.1", 0);
  Require(address.Ok(), "no loopback address");
  const os::Result<os::SocketHandle> socket = os::OpenListeningSocket(*address);
  Require(socket.Ok(), "no listening socket");
  listening_ = *socket;
  Require(!os::Bind(listening_, *address).Failed(), "cannot bind to loopback");
  Require(!os::Listen(listening_, 64).Failed(), "cannot listen on loopback");
  const os::Result<os::Endpoint> local = os::LocalEndpoint(listening_);
  Require(local.Ok(), "no local address");
  port_ = local->port;
}

LoopbackConnections::~LoopbackConnections() {
  os::Close(listening_);
}

os::AcceptedConnection LoopbackConnections::Connect(const std::string& request) {
  clients_.push_back(std::make_unique<test_support::SocketClient>(port_, 5000ms));
  EXPECT_TRUE(clients_.back()->Connected());
  if (!request.empty()) {
    EXPECT_TRUE(clients_.back()->Send(request));
  }
  const os::Result<os::AcceptedConnection> accepted = os::Accept(listening_, AcceptWait);
  Require(accepted.Ok(), "nothing to accept");
  if (!request.empty()) {
    // Until the bytes have crossed loopback.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (os::UnreadBytes(accepted->socket).ValueOr(0) == 0 &&
           std::chrono::steady_clock::now() < end) {
    }
  }
  return *accepted;
}

}  // namespace http_test
