#pragma once

#include <string>

namespace test_support {

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace test_support
