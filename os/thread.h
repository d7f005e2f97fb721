#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "os/error.h"

namespace os {

namespace detail {
using ThreadEntry = void* (*)(void*);
using ArgumentDeleter = void (*)(void*);

// What the system keeps of a thread that was made, until it is known to have begun. Each
// system's code defines it; null where every thread that is made begins.
struct ThreadBeginning;

// Makes the thread. On failure nothing was made and `argument` is still the caller's; else it
// is the thread's, or destroyed with `deleter` once the thread is known to have ended first.
Result<ThreadBeginning*> StartDetachedThread(ThreadEntry entry, void* argument,
                                             ArgumentDeleter deleter, std::size_t stack_bytes);
// See NewThread::Began; frees `beginning` once it tells more than nothing.
std::optional<Error> AwaitBeginning(ThreadBeginning* beginning, std::chrono::milliseconds wait);

template <class Body>
void* RunOwnedBody(void* body) {
  std::unique_ptr<Body>(static_cast<Body*>(body))->operator()();
  return nullptr;
}

template <class Body>
void DeleteBody(void* body) {
  delete static_cast<Body*>(body);
}
}  // namespace detail

// A detached thread that was just made. A thread can be made and still end before it runs a
// line of ours, when the system cannot set it up (under Wine when its server has no descriptor
// left for the thread's pipes): only once it has begun is its body sure to run.
class NewThread {
 public:
  // A wait of Began that lasts until the thread has begun or ended.
  static constexpr std::chrono::milliseconds UntilKnown{-1};

  explicit NewThread(detail::ThreadBeginning* beginning)
      : beginning_(beginning),
        outcome_(beginning == nullptr ? std::optional<Error>(Error()) : std::nullopt) {}
  NewThread(NewThread&& other) noexcept
      : beginning_(std::exchange(other.beginning_, nullptr)), outcome_(other.outcome_) {}
  NewThread(const NewThread&) = delete;
  NewThread& operator=(const NewThread&) = delete;
  NewThread& operator=(NewThread&&) = delete;
  // Nothing of the thread is left to the system afterwards.
  ~NewThread() { (void)Began(UntilKnown); }

  // Nothing while the thread has neither begun nor ended within `wait`; then no error once it
  // has begun (its body runs, and is destroyed, there), or the system's error when it ended
  // without beginning (its body is destroyed here).
  std::optional<Error> Began(std::chrono::milliseconds wait) {
    if (beginning_ != nullptr) {
      outcome_ = detail::AwaitBeginning(beginning_, wait);
      if (outcome_) beginning_ = nullptr;
    }
    return outcome_;
  }

 private:
  detail::ThreadBeginning* beginning_;
  std::optional<Error> outcome_;
};

// Starts a detached thread that runs body() on a stack of `stack_bytes` and then destroys it,
// without waiting for it to begin. On failure no thread was made and the body is destroyed here.
template <class Body>
Result<NewThread> StartDetachedThreadUnawaited(std::size_t stack_bytes, Body body) {
  auto owned = std::make_unique<Body>(std::move(body));
  const Result<detail::ThreadBeginning*> made = detail::StartDetachedThread(
      &detail::RunOwnedBody<Body>, owned.get(), &detail::DeleteBody<Body>, stack_bytes);
  if (!made) return made.Failure();
  owned.release();
  return NewThread(*made);
}

// Waits until a thread that was started has begun: the start's failure, or the system's error
// when the thread ended without beginning.
inline Error AwaitBegun(Result<NewThread> started) {
  if (!started) return started.Failure();
  return *started->Began(NewThread::UntilKnown);
}

// As StartDetachedThreadUnawaited, and waits until the thread has begun (AwaitBegun).
template <class Body>
Error StartDetachedThread(std::size_t stack_bytes, Body body) {
  return AwaitBegun(StartDetachedThreadUnawaited(stack_bytes, std::move(body)));
}

// A thread's priority before TryRaiseCurrentThreadPriority raised it.
struct RaisedPriority {
  int previous = 0;
  // Whether the threads that the raised thread starts from then on begin at `previous` by
  // themselves; when false, each of them has to call RestoreCurrentThreadPriority.
  bool new_threads_start_at_previous = false;
};

// Runs the calling thread at the highest priority of normal scheduling. Fails, changing
// nothing, when the process is not permitted to.
Result<RaisedPriority> TryRaiseCurrentThreadPriority();

// Gives the calling thread a priority that TryRaiseCurrentThreadPriority reported as previous
// (a new thread inherits the priority of the thread that started it). Lowering its own priority
// is always permitted to a thread, so this cannot fail.
void RestoreCurrentThreadPriority(int previous);

}  // namespace os
