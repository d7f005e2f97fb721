/*
 * Probes a server by connecting with a new SocketClient, 50 ms apart, until one succeeds. The
 * successful probe is closed at once, so the server sees a connection that carries no data.
 */
#include "tests/support/wait_until_listening.h"

#include <thread>

#include "tests/support/socket_client.h"

namespace test_support {
namespace {

constexpr auto RetryInterval = std::chrono::milliseconds(50);

}  // namespace

bool WaitUntilListening(const std::string& ip, std::uint16_t port,
                        std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (SocketClient(ip, port).Connected()) return true;
    std::this_thread::sleep_for(RetryInterval);
  }
  return false;
}

}  // namespace test_support
