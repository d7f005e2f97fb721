#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace http {

// The memory that answers waiting to be sent may hold together, shared by all connections of a
// server, so that clients who ask and never read cannot make the process hold more. An answer up
// to AllowanceBytes (header block and body) is part of what its connection costs; a larger one
// holds what it needs beyond that, through its connection's lease, before its body is made.
// Without room it has waiting answers give way, waits up to RoomWait, and then gets a bare 503.
class AnswerBudget {
 public:
  static constexpr std::size_t AllowanceBytes = 4 * 1024;
  static constexpr std::chrono::milliseconds RoomWait{1000};

  // `make_room` is asked, while room is short, to have some given back; it tells whether it
  // could.
  AnswerBudget(std::size_t limit_bytes, std::function<bool()> make_room)
      : limit_(limit_bytes), make_room_(std::move(make_room)) {}
  AnswerBudget(const AnswerBudget&) = delete;
  AnswerBudget& operator=(const AnswerBudget&) = delete;

  // What one answer holds of the budget; it gives everything back when it goes, after the answer
  // has been sent.
  class Lease {
   public:
    explicit Lease(AnswerBudget& budget) : budget_(budget) {}
    ~Lease() { budget_.Give(held_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // Room for an answer of `bytes` in all, if there is some now.
    bool TryHold(std::size_t bytes);
    // The same, making room and waiting up to RoomWait for it.
    bool Hold(std::size_t bytes);
    // Holds just what an answer of `bytes` needs, giving back any more. False, holding what it
    // held, when what is missing cannot be had within RoomWait.
    bool Fit(std::size_t bytes);
    std::size_t Held() const { return held_; }

   private:
    bool HoldAtLeast(std::size_t bytes, std::chrono::steady_clock::time_point deadline);

    AnswerBudget& budget_;
    std::size_t held_ = 0;
  };

  // What all leases hold together.
  std::size_t Taken();

 private:
  // Takes `bytes`, having room made and waiting for it until `deadline` (a past one: only what
  // is free now). False, taking nothing, when they could not be had by then, and at once when
  // they exceed the limit.
  bool Take(std::size_t bytes, std::chrono::steady_clock::time_point deadline);
  void Give(std::size_t bytes);

  std::mutex mutex_;
  std::condition_variable given_;
  const std::size_t limit_;
  const std::function<bool()> make_room_;
  std::size_t taken_ = 0;
};

}  // namespace http
