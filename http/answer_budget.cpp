#include "http/answer_budget.h"

#include <algorithm>

namespace http {
namespace {

// Another answer may stall in the meantime and then be made to give way.
constexpr std::chrono::milliseconds RecheckInterval(100);

std::size_t NeedOf(std::size_t answer_bytes) {
  return answer_bytes > AnswerBudget::AllowanceBytes ? answer_bytes - AnswerBudget::AllowanceBytes
                                                     : 0;
}

}  // namespace

bool AnswerBudget::Take(std::size_t bytes, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (bytes > limit_) return false;
  while (limit_ - taken_ < bytes) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    lock.unlock();
    make_room_();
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

std::size_t AnswerBudget::Taken() {
  std::lock_guard lock(mutex_);
  return taken_;
}

bool AnswerBudget::Lease::HoldAtLeast(std::size_t bytes,
                                      std::chrono::steady_clock::time_point deadline) {
  const std::size_t need = NeedOf(bytes);
  if (need <= held_) return true;
  if (!budget_.Take(need - held_, deadline)) return false;
  held_ = need;
  return true;
}

bool AnswerBudget::Lease::TryHold(std::size_t bytes) {
  return HoldAtLeast(bytes, std::chrono::steady_clock::time_point::min());
}

bool AnswerBudget::Lease::Hold(std::size_t bytes) {
  return HoldAtLeast(bytes, std::chrono::steady_clock::now() + RoomWait);
}

bool AnswerBudget::Lease::Fit(std::size_t bytes) {
  const std::size_t need = NeedOf(bytes);
  if (need > held_) return Hold(bytes);
  budget_.Give(held_ - need);
  held_ = need;
  return true;
}

}  // namespace http
