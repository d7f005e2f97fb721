#include "tests/support/xvfb.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace test_support {
namespace {

constexpr auto XvfbStartLimit = std::chrono::milliseconds(15000);
constexpr int PollSliceMs = 200;
constexpr int XvfbAttempts = 5;
constexpr int RetryPauseMaxMs = 300;

// ":N" once the server has told its number; empty when it ended first or did not tell in time.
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

// Several servers starting at once may clash while compiling their keymaps (the file is named
// before the display is chosen); the one that fails then ends at once and is started again after
// a pause of its own.
Xvfb::Xvfb(const std::string& log_path) {
  std::minstd_rand pauses(std::random_device{}());
  std::uniform_int_distribution<int> pause_ms(0, RetryPauseMaxMs);
  for (int attempt = 1; attempt <= XvfbAttempts; ++attempt) {
    if (StartOnce(log_path)) return;
    server_.reset();
    if (attempt < XvfbAttempts) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(pauses)));
    }
  }
}

bool Xvfb::StartOnce(const std::string& log_path) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return false;
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                               "800x600x24"},
      std::vector<std::string>{"PATH=/usr/bin:/bin"}, log_path, pipe_ends[1]);
  close(pipe_ends[1]);
  display_ = ReadDisplayNumber(pipe_ends[0]);
  close(pipe_ends[0]);
  return !display_.empty();
}

}  // namespace test_support
