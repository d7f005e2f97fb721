/*
 * Charges an answer to the shared budget for the bytes beyond its connection's allowance.
 * TryReserve, Reserve and Fit all grow through HoldAtLeast, which takes just the difference to
 * held_; they differ in how long they wait and how they report failure.
 */
#include "http/answer_reservation.h"

#include <chrono>

#include "http/id_exception.h"

namespace http {

std::size_t AnswerReservation::NeedOf(std::size_t answer_bytes) const {
  return answer_bytes > settings_.AnswerAllowanceBytes
             ? answer_bytes - settings_.AnswerAllowanceBytes
             : 0;
}

bool AnswerReservation::HoldAtLeast(std::size_t bytes,
                                    std::chrono::steady_clock::time_point deadline) {
  const std::size_t need = NeedOf(bytes);
  if (need <= held_) return true;
  if (!budget_.Take(need - held_, deadline, [this] { registry_.EvictLongestStalled(); })) {
    return false;
  }
  // Updated after Take succeeds, so held_ matches what the destructor gives back.
  held_ = need;
  return true;
}

std::chrono::steady_clock::time_point AnswerReservation::WaitDeadline() const {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.AnswerRoomWaitMs);
}

bool AnswerReservation::TryReserve(std::size_t bytes) {
  // With a deadline long past, Take gives up before calling make_room, so this evicts no stalled
  // answer.
  return HoldAtLeast(bytes, std::chrono::steady_clock::time_point::min());
}

void AnswerReservation::Reserve(std::size_t bytes) {
  if (!HoldAtLeast(bytes, WaitDeadline())) throw EIdNoRoomForAnswer();
}

bool AnswerReservation::Fit(std::size_t bytes) {
  const std::size_t need = NeedOf(bytes);
  if (need > held_) return HoldAtLeast(bytes, WaitDeadline());
  budget_.Give(held_ - need);
  held_ = need;
  return true;
}

}  // namespace http
