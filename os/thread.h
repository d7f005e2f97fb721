#pragma once

#include <cstddef>

namespace os {

using ThreadEntry = void* (*)(void*);

// Starts a detached thread running entry(argument) on a stack of `stack_bytes`. Returns 0 or the
// system's error code (the thread did not start, and `argument` is still the caller's).
int StartDetachedThread(ThreadEntry entry, void* argument, std::size_t stack_bytes);

// Tries to run the calling thread at the highest priority of normal scheduling; returns false,
// changing nothing, when the process is not permitted to. `previous` gets the priority it had.
// `started_at_previous` tells whether the threads that the calling thread starts from then on
// begin at `previous` by themselves; when it is false, each of them has to call
// RestoreCurrentThreadPriority.
bool TryRaiseCurrentThreadPriority(int& previous, bool& started_at_previous);

// Gives the calling thread a priority that TryRaiseCurrentThreadPriority reported as previous
// (a new thread inherits the priority of the thread that started it).
void RestoreCurrentThreadPriority(int previous);

}  // namespace os
