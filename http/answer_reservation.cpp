#include "http/answer_reservation.h"

#include <chrono>

#include "http/id_exception.h"

namespace http {

std::size_t AnswerReservation::NeedOf(std::size_t answer_bytes) const {
  return answer_bytes > settings_.AnswerAllowanceBytes
             ? answer_bytes - settings_.AnswerAllowanceBytes
             : 0;
}

bool AnswerReservation::TakeMore(std::size_t bytes) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.AnswerRoomWaitMs);
  if (!budget_.Take(bytes, deadline, [this] { return registry_.EvictLongestStalled(); })) {
    return false;
  }
  held_ += bytes;
  return true;
}

void AnswerReservation::Reserve(std::size_t bytes) {
  const std::size_t need = NeedOf(bytes);
  if (need > held_ && !TakeMore(need - held_)) throw EIdNoRoomForAnswer();
}

bool AnswerReservation::Fit(std::size_t bytes) {
  const std::size_t need = NeedOf(bytes);
  if (need > held_) return TakeMore(need - held_);
  budget_.Give(held_ - need);
  held_ = need;
  return true;
}

}  // namespace http
