#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "os/error.h"

namespace os {

namespace detail {
using ThreadEntry = void* (*)(void*);
Error StartDetachedThread(ThreadEntry entry, void* argument, std::size_t stack_bytes);

template <class Body>
void* RunOwnedBody(void* body) {
  std::unique_ptr<Body>(static_cast<Body*>(body))->operator()();
  return nullptr;
}
}  // namespace detail

// Starts a detached thread that runs body() on a stack of `stack_bytes` and then destroys it.
// On failure no thread started and the body is destroyed here.
template <class Body>
Error StartDetachedThread(std::size_t stack_bytes, Body body) {
  auto owned = std::make_unique<Body>(std::move(body));
  const Error error =
      detail::StartDetachedThread(&detail::RunOwnedBody<Body>, owned.get(), stack_bytes);
  if (!error.Failed()) owned.release();
  return error;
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
