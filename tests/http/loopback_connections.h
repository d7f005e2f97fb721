#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "os/socket.h"
#include "tests/support/socket_client.h"

namespace http_test {

// Real connections on 127.0.0.1 for the server's bookkeeping: each Connect() makes a client and
// accepts its connection, as the listener would.
class LoopbackConnections {
 public:
  LoopbackConnections();
  ~LoopbackConnections();
  LoopbackConnections(const LoopbackConnections&) = delete;
  LoopbackConnections& operator=(const LoopbackConnections&) = delete;

  // A new connection, accepted; `request` is sent first unless empty, and is then waiting unread
  // at the server's end. Its client is Client(i) for the i-th connection made.
  os::AcceptedConnection Connect(const std::string& request = "");
  test_support::SocketClient& Client(std::size_t index) { return *clients_.at(index); }
  std::size_t Size() const { return clients_.size(); }

 private:
  os::SocketHandle listening_ = os::InvalidSocket;
  std::uint16_t port_ = 0;
  std::vector<std::unique_ptr<test_support::SocketClient>> clients_;
};

}  // namespace http_test
