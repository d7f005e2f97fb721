#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// A process started by a test, with exactly the environment given and its standard output and
// standard error in one file. The destructor ends it (SIGTERM, then SIGKILL) if it still runs,
// so no test leaves a process behind.
class ChildProcess {
 public:
  // extra_descriptor, when not -1, is handed to the child as descriptor 3.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& output_path, int extra_descriptor = -1);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal_number) const;
  // The exit code (128 + the signal's number when a signal ended it), or nothing when the
  // process still runs after the limit.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);
  bool Running();

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

}  // namespace test_support
