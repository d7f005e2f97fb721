#include "os/thread.h"

#include <process.h>
#include <windows.h>

#include <memory>

namespace os {
namespace {

struct ThreadStart {
  detail::ThreadEntry entry;
  void* argument;
};

unsigned __stdcall RunThread(void* start) {
  const std::unique_ptr<ThreadStart> owned(static_cast<ThreadStart*>(start));
  owned->entry(owned->argument);
  return 0;
}

}  // namespace

Error detail::StartDetachedThread(ThreadEntry entry, void* argument, std::size_t stack_bytes) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{entry, argument});
  // _beginthreadex rather than CreateThread: the C run-time library sets the thread up for
  // itself. The stack size is what the thread may grow to; only what it uses is committed.
  SetLastError(NO_ERROR);
  const std::uintptr_t thread =
      _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), &RunThread, start.get(),
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == 0) {
    const DWORD error = GetLastError();
    return Error(error != NO_ERROR ? static_cast<int>(error) : ERROR_NOT_ENOUGH_MEMORY);
  }
  start.release();
  // Detached: nobody waits for it, so its handle goes at once.
  CloseHandle(reinterpret_cast<HANDLE>(thread));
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
