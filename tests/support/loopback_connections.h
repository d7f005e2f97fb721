#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "os/socket.h"
#include "tests/support/owned_socket.h"
#include "tests/support/socket_client.h"

namespace test_support {

// Real connections on 127.0.0.1 for the server's bookkeeping: each Connect() makes a client and
// accepts its connection, as the listener would.
class LoopbackConnections {
 public:
  LoopbackConnections();

  // A new connection, accepted; `request` is sent first unless empty, and is then waiting unread
  // at the server's end. Its client is Client(i) for the i-th connection made.
  os::AcceptedConnection Connect(const std::string& request = "");
  SocketClient& Client(std::size_t index) { return *clients_.at(index); }
  std::size_t Size() const { return clients_.size(); }

 private:
  OwnedSocket listening_;
  std::uint16_t port_ = 0;
  std::vector<std::unique_ptr<SocketClient>> clients_;
};

}  // namespace test_support
