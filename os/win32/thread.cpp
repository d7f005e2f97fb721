#include "os/thread.h"

#include <process.h>
#include <windows.h>

#include <memory>

namespace os {
namespace {

struct ThreadStart {
  detail::ThreadEntry entry;
  void* argument;
  HANDLE running;  // set once the thread has taken this start
};

unsigned __stdcall RunThread(void* start) {
  const std::unique_ptr<ThreadStart> owned(static_cast<ThreadStart*>(start));
  SetEvent(owned->running);
  owned->entry(owned->argument);
  return 0;
}

Error LastError() {
  const DWORD error = GetLastError();
  return Error(error != NO_ERROR ? static_cast<int>(error) : ERROR_NOT_ENOUGH_MEMORY);
}

// A thread can be made and still end before it runs a line of ours, when the system cannot set
// it up: under Wine when its server has no descriptor left for the new thread's pipes, on
// Windows when the loader's start of the thread fails. Nobody else would run the entry then,
// so the caller has to know. False when the thread ended without taking its start.
bool WaitUntilRunning(HANDLE thread, HANDLE running) {
  const HANDLE either[] = {running, thread};
  // The lower index wins when both are signalled: a thread that ran and ended at once has run.
  return WaitForMultipleObjects(2, either, FALSE, INFINITE) != WAIT_OBJECT_0 + 1;
}

}  // namespace

Error detail::StartDetachedThread(ThreadEntry entry, void* argument, std::size_t stack_bytes) {
  const HANDLE running = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (running == nullptr) return LastError();
  auto start = std::make_unique<ThreadStart>(ThreadStart{entry, argument, running});
  SetLastError(NO_ERROR);
  // _beginthreadex rather than CreateThread: the C run-time library sets the thread up for
  // itself. The stack size is what the thread may grow to; only what it uses is committed.
  const auto thread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), &RunThread, start.get(),
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (thread == nullptr) {
    const Error error = LastError();
    CloseHandle(running);
    return error;
  }
  const bool ran = WaitUntilRunning(thread, running);
  CloseHandle(running);
  // Detached: nobody waits for it, so its handle goes at once.
  CloseHandle(thread);
  if (!ran) return Error(ERROR_NO_SYSTEM_RESOURCES);
  // The thread owns its start now, and may have freed it already.
  start.release();
  return Error();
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
