#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace http {

// The bytes that answers waiting to be sent may hold together, shared by all connections of a
// server, so that clients who ask and never read cannot make the process hold more.
class AnswerBudget {
 public:
  // Only while nothing is taken.
  void SetLimit(std::size_t bytes);

  // Takes `bytes`. While too few are free it asks make_room() to have some given back and waits
  // for them, until `deadline` (a past one: only what is free now). False, taking nothing, when
  // they could not be had by then, and at once when they exceed the limit.
  bool Take(std::size_t bytes, std::chrono::steady_clock::time_point deadline,
            const std::function<void()>& make_room);
  void Give(std::size_t bytes);

 private:
  std::mutex mutex_;
  std::condition_variable given_;
  std::size_t limit_ = 0;
  std::size_t taken_ = 0;
};

}  // namespace http
