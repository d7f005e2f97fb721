#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace test_support {

// Tries to connect to ip:port until it works or the limit passes.
bool WaitUntilListening(const std::string& ip, std::uint16_t port, std::chrono::milliseconds limit);

}  // namespace test_support
