#pragma once

#include <string>

namespace test_support {

// Sets the loopback interface of this network namespace up; returns what went wrong, or an empty
// text on success.
std::string BringLoopbackUp();

// Whether ::1 is an address here.
bool HasIPv6Loopback();

}  // namespace test_support
