#pragma once

#include <cstdint>
#include <string>

#include "tests/support/owned_socket.h"

namespace test_support {

// A listening socket of our own that holds a port, as another program would.
class PortHolder {
 public:
  // A port that the system picks, on 127.0.0.1.
  PortHolder();
  // ip "0.0.0.0" holds the port on every IPv4 address, "::" on every IPv6 one.
  PortHolder(const std::string& ip, std::uint16_t port);

  bool Holding() const { return socket_.Get() != os::InvalidSocket; }
  // 0 when nothing is held.
  std::uint16_t Port() const { return port_; }

 private:
  OwnedSocket socket_;
  std::uint16_t port_ = 0;
};

}  // namespace test_support
