#include "tests/support/port_holder.h"

#include "tests/support/listening_socket.h"

namespace test_support {
namespace {

constexpr int HolderBacklog = 4;

}  // namespace

PortHolder::PortHolder() : PortHolder("127.0.0.1", 0) {}

// Connections of earlier tests may linger in TIME_WAIT on the port: the listening socket reuses
// the address as the listener's does, and still holds the port against any other listener.
PortHolder::PortHolder(const std::string& ip, std::uint16_t port)
    : socket_(ListeningSocket(ip, port, HolderBacklog)) {
  if (Holding()) port_ = LocalPortOf(socket_.Get());
}

}  // namespace test_support
