/*
 * Runs a child process with a fresh temporary file for its output, then returns the exit code and
 * the text.
 */
#include "tests/support/run_tool.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/child_process.h"
#include "tests/support/read_file.h"

namespace test_support {

ToolResult RunTool(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, std::chrono::milliseconds limit) {
  char path[] = "/tmp/ctray-tool-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp");
  close(fd);
  ToolResult result;
  {
    // The inner block destroys the ChildProcess before the file is read and removed.
    ChildProcess tool(argv, environment, path);
    result.exit_code = tool.WaitForExit(limit);
  }
  result.output = ReadFile(path);
  unlink(path);
  return result;
}

}  // namespace test_support
