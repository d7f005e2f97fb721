#pragma once

#include <cstdint>
#include <string>

namespace test_support {

// A listening socket of our own that holds a port, as another program would.
class PortHolder {
 public:
  // A port that the system picks, on 127.0.0.1.
  PortHolder();
  // ip "0.0.0.0" holds the port on every IPv4 address.
  PortHolder(const std::string& ip, std::uint16_t port);
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  bool Holding() const { return fd_ >= 0; }
  // 0 when nothing is held.
  std::uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace test_support
