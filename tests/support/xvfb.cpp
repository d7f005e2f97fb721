/*
 * Starts an X server that writes its chosen display number into a pipe, and waits for that line.
 * The constructor does not throw when the number never comes; Display() then stays empty.
 */
#include "tests/support/xvfb.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace test_support {
namespace {

constexpr auto XvfbStartLimit = std::chrono::milliseconds(15000);
constexpr int PollSliceMs = 200;

std::string ReadDisplayNumber(int fd) {
  std::string number;
  pollfd wanted{fd, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + XvfbStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&wanted, 1, PollSliceMs) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1) break;
    // The line end completes the number: "7" and a line end give ":7". A number cut off before it
    // is dropped.
    if (c == '\n') return ":" + number;
    number += c;
  }
  return {};
}

}  // namespace

Xvfb::Xvfb(const std::string& log_path) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return;
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                               "800x600x24"},
      std::vector<std::string>{"PATH=/usr/bin:/bin"}, log_path, pipe_ends[1]);
  // With our copy of the write end closed, the read can see the end of the pipe if the server
  // dies.
  close(pipe_ends[1]);
  display_ = ReadDisplayNumber(pipe_ends[0]);
  close(pipe_ends[0]);
}

}  // namespace test_support
