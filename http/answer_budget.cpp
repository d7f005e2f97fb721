#include "http/answer_budget.h"

#include <algorithm>

namespace http {
namespace {

// Another answer may stall in the meantime and then be made to give way.
constexpr std::chrono::milliseconds RecheckInterval(100);

}  // namespace

void AnswerBudget::SetLimit(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  limit_ = bytes;
}

bool AnswerBudget::Take(std::size_t bytes, std::chrono::steady_clock::time_point deadline,
                        const std::function<void()>& make_room) {
  std::unique_lock lock(mutex_);
  if (bytes > limit_) return false;
  while (limit_ - taken_ < bytes) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    lock.unlock();
    make_room();
    lock.lock();
    if (limit_ - taken_ >= bytes) break;
    given_.wait_until(lock, std::min(deadline, now + RecheckInterval));
  }
  taken_ += bytes;
  return true;
}

void AnswerBudget::Give(std::size_t bytes) {
  if (bytes == 0) return;
  {
    std::lock_guard lock(mutex_);
    taken_ -= bytes;
  }
  given_.notify_all();
}

}  // namespace http
