#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace wine_program_test {

using namespace std::chrono_literals;

// What the Wine tests of the program share: its port, the limits of its start and end, and the
// checks that every test file makes of it.
constexpr std::uint16_t HttpPort = 80;
constexpr auto StartLimit = 30000ms;  // Wine's own start on a busy machine included
constexpr auto ExitLimit = 15000ms;
constexpr auto RetryInterval = 200ms;

// Whether the condition holds within the limit, asked every RetryInterval.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// Starts the program (a Windows path in the session's prefix) and expects it to listen on port 80.
std::unique_ptr<test_support::ChildProcess> StartServing(const std::string& program,
                                                         const std::string& log,
                                                         const std::string& show = "");

// Nothing listens on port 80 any more, and it can be bound again on IPv4 and IPv6.
void ExpectPort80Free();

// No window of the program is on the screen, and Wine shows nothing but its notification area
// and the icon (see UnexplainedWindows); with `menu_open`, the program's popup menu may show.
void ExpectNothingOnTheScreen(bool menu_open = false);

}  // namespace wine_program_test
