#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// Runs a tool to its end within the limit; gives its exit code (nothing when it had to be ended)
// and what it wrote.
struct ToolResult {
  std::optional<int> exit_code;
  std::string output;
};
ToolResult RunTool(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, std::chrono::milliseconds limit);

}  // namespace test_support
