#include "tests/support/run_tool.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/child_process.h"
#include "tests/support/read_file.h"

namespace test_support {

TToolResult RunTool(const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment, std::chrono::milliseconds limit) {
  char path[] = "/tmp/ctray-tool-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp");
  close(fd);
  TToolResult result;
  {
    TChildProcess tool(argv, environment, path);
    result.ExitCode = tool.WaitForExit(limit);
  }
  result.Output = ReadFile(path);
  unlink(path);
  return result;
}

}  // namespace test_support
