#pragma once

#include <chrono>
#include <cstddef>

#include "http/answer_budget.h"
#include "http/connection_registry.h"
#include "http/id_http_response_info.h"
#include "http/server_settings.h"

namespace http {

// What one answer holds of the server's answer budget: what it has beyond the allowance of its
// connection. Short of room it has stalled answers give way, and waits a while for them (see
// ServerSettings). Gives everything back when it ends, after the answer has gone.
class AnswerReservation : public AnswerRoom {
 public:
  AnswerReservation(AnswerBudget& budget, ConnectionRegistry& registry,
                    const ServerSettings& settings)
      : budget_(budget), registry_(registry), settings_(settings) {}
  ~AnswerReservation() { budget_.Give(held_); }
  AnswerReservation(const AnswerReservation&) = delete;
  AnswerReservation& operator=(const AnswerReservation&) = delete;

  bool TryReserve(std::size_t bytes) override;
  void Reserve(std::size_t bytes) override;
  // Holds just what an answer of `bytes` needs, giving back any more. False, holding what it
  // held, when what is missing cannot be had.
  bool Fit(std::size_t bytes);

 private:
  std::size_t NeedOf(std::size_t answer_bytes) const;
  // Holds at least what an answer of `bytes` needs, taking what is missing until `deadline`.
  bool HoldAtLeast(std::size_t bytes, std::chrono::steady_clock::time_point deadline);
  std::chrono::steady_clock::time_point WaitDeadline() const;

  AnswerBudget& budget_;
  ConnectionRegistry& registry_;
  const ServerSettings& settings_;
  std::size_t held_ = 0;
};

}  // namespace http
