/*
 * Starts the program under Wine and checks from outside what it leaves on the network and on the
 * screen. The checks report through non-fatal test failures, so a caller continues after one and
 * sees the rest. They share the one session that WineSession::Get() returns.
 */
#include "tests/wine/program/program_checks.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/loopback.h"
#include "tests/support/port_holder.h"
#include "tests/support/socket_client.h"
#include "tests/support/wait_until_listening.h"
#include "tests/wine/program/wine_session.h"
#include "tests/wine/program/x_screen.h"

namespace wine_program_test {

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  // A steady clock keeps the limit unaffected by changes of the system time.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // Checked only after the condition, so even a limit of zero asks once. The wait can overrun
    // the limit by about one interval.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(RetryInterval);
  }
  return true;
}

std::unique_ptr<test_support::ChildProcess> StartServing(const std::string& program,
                                                         const std::string& log,
                                                         const std::string& show) {
  WineSession& wine = WineSession::Get();
  auto running = wine.Start(program, log, show);
  EXPECT_TRUE(test_support::WaitUntilListening("127.0.0.1", HttpPort, StartLimit))
      << wine.LogOf(log);
  // Returned even if the port never opened, so the caller owns the process either way.
  return running;
}

void ExpectPort80Free() {
  EXPECT_FALSE(test_support::SocketClient("127.0.0.1", HttpPort, 1000ms).Connected());
  // A refused connection does not prove that the port can be bound, so binding is tried too, on
  // all addresses.
  EXPECT_TRUE(test_support::PortHolder("0.0.0.0", HttpPort).Holding());
  if (test_support::HasIPv6Loopback()) {
    EXPECT_TRUE(test_support::PortHolder("::", HttpPort).Holding());
  }
}

void ExpectNothingOnTheScreen(bool menu_open) {
  // Each window adds its own failure, so one run lists them all.
  for (const XWindow& window : UnexplainedWindows(WineSession::Get().Display(), menu_open)) {
    ADD_FAILURE() << "on the screen: " << window.x_class << " window \"" << window.name << "\" "
                  << window.width << "x" << window.height << "+" << window.x << "+" << window.y;
  }
}

}  // namespace wine_program_test
