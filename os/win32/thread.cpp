#include "os/thread.h"

#include <process.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace os {

namespace {

// What the thread and the one that made it share: whether it has begun, and an event that says
// so to a wait. The event goes with the last of the two.
struct BeginningSignal {
  std::atomic<bool> begun{false};
  HANDLE event = nullptr;
  ~BeginningSignal() { CloseHandle(event); }
};

struct ThreadStart {
  detail::ThreadEntry entry;
  void* argument;
  std::shared_ptr<BeginningSignal> signal;
};

}  // namespace

struct detail::ThreadBeginning {
  HANDLE thread;
  ThreadStart* start;  // the thread's once it has begun
  std::shared_ptr<BeginningSignal> signal;
  ArgumentDeleter deleter;
  void* argument;
};

namespace {

unsigned __stdcall RunThread(void* start) {
  const std::unique_ptr<ThreadStart> owned(static_cast<ThreadStart*>(start));
  owned->signal->begun.store(true, std::memory_order_release);
  SetEvent(owned->signal->event);
  owned->entry(owned->argument);
  return 0;
}

Error LastError() {
  const DWORD error = GetLastError();
  return Error(error != NO_ERROR ? static_cast<int>(error) : ERROR_NOT_ENOUGH_MEMORY);
}

DWORD WaitMs(std::chrono::milliseconds wait) {
  if (wait.count() < 0) return INFINITE;
  return static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(wait.count(), INFINITE - 1));
}

// Whether the thread has begun, has ended without beginning, or neither within `wait`. A begun
// thread is told by its flag without a system call.
std::optional<bool> BegunWithin(const detail::ThreadBeginning& beginning,
                                std::chrono::milliseconds wait) {
  if (beginning.signal->begun.load(std::memory_order_acquire)) return true;
  const HANDLE either[] = {beginning.signal->event, beginning.thread};
  // The lower index wins when both are signalled: a thread that began and ended at once has
  // begun.
  const DWORD woken = WaitForMultipleObjects(2, either, FALSE, WaitMs(wait));
  if (woken == WAIT_TIMEOUT) return std::nullopt;
  return woken != WAIT_OBJECT_0 + 1;
}

}  // namespace

// A thread can be made and still end before it runs a line of ours, when the system cannot set
// it up: under Wine when its server has no descriptor left for the new thread's pipes, on
// Windows when the loader's start of the thread fails. Nobody else would run the entry then,
// so the beginning is kept until it tells which.
Result<detail::ThreadBeginning*> detail::StartDetachedThread(ThreadEntry entry, void* argument,
                                                             ArgumentDeleter deleter,
                                                             std::size_t stack_bytes) {
  auto signal = std::make_shared<BeginningSignal>();
  signal->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (signal->event == nullptr) return LastError();
  auto start = std::make_unique<ThreadStart>(ThreadStart{entry, argument, signal});
  // Made before the thread, so that nothing can fail once the thread is there.
  auto beginning = std::make_unique<ThreadBeginning>(
      ThreadBeginning{nullptr, nullptr, std::move(signal), deleter, argument});
  SetLastError(NO_ERROR);
  // _beginthreadex rather than CreateThread: the C run-time library sets the thread up for
  // itself. The stack size is what the thread may grow to; only what it uses is committed.
  const auto thread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), &RunThread, start.get(),
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (thread == nullptr) return LastError();
  beginning->thread = thread;
  beginning->start = start.release();
  return beginning.release();
}

std::optional<Error> detail::AwaitBeginning(ThreadBeginning* beginning,
                                            std::chrono::milliseconds wait) {
  const std::optional<bool> begun = BegunWithin(*beginning, wait);
  if (!begun) return std::nullopt;
  const std::unique_ptr<ThreadBeginning> owned(beginning);
  // Detached: nobody waits for it, so its handle goes now.
  CloseHandle(owned->thread);
  if (*begun) return Error();
  // It ended without taking its start: what it would have destroyed goes here.
  delete owned->start;
  owned->deleter(owned->argument);
  return Error(ERROR_NO_SYSTEM_RESOURCES);
}

Result<RaisedPriority> TryRaiseCurrentThreadPriority() {
  const HANDLE self = GetCurrentThread();
  RaisedPriority raised;
  raised.previous = GetThreadPriority(self);
  if (raised.previous == THREAD_PRIORITY_ERROR_RETURN) {
    return Error(static_cast<int>(GetLastError()));
  }
  if (!SetThreadPriority(self, THREAD_PRIORITY_HIGHEST)) {
    return Error(static_cast<int>(GetLastError()));
  }
  // Threads start at normal priority whatever their creator runs at.
  raised.new_threads_start_at_previous = raised.previous == THREAD_PRIORITY_NORMAL;
  return raised;
}

void RestoreCurrentThreadPriority(int previous) {
  SetThreadPriority(GetCurrentThread(), previous);
}

}  // namespace os
