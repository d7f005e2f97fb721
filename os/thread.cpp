#include "os/thread.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>

namespace os {

namespace {

constexpr int HighestNiceValue = -20;

}  // namespace

int StartDetachedThread(ThreadEntry entry, void* argument, std::size_t stack_bytes) {
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) return error;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stack_bytes, PTHREAD_STACK_MIN));
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, entry, argument);
  pthread_attr_destroy(&attributes);
  return error;
}

bool TryRaiseCurrentThreadPriority(int& previous) {
  // On Linux the nice value is per thread: "who" 0 with PRIO_PROCESS is the calling thread.
  previous = getpriority(PRIO_PROCESS, 0);
  return setpriority(PRIO_PROCESS, 0, HighestNiceValue) == 0;
}

void RestoreCurrentThreadPriority(int previous) {
  setpriority(PRIO_PROCESS, 0, previous);
}

}  // namespace os
