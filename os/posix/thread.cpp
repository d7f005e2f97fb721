#include "os/thread.h"

#include <pthread.h>

#include <algorithm>

namespace os {

// A thread that pthread_create made always begins: nothing is left to wait for.
Result<detail::ThreadBeginning*> detail::StartDetachedThread(ThreadEntry entry, void* argument,
                                                             ArgumentDeleter /*deleter*/,
                                                             std::size_t stack_bytes) {
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) return Error(error);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stack_bytes, PTHREAD_STACK_MIN));
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, entry, argument);
  pthread_attr_destroy(&attributes);
  if (error != 0) return Error(error);
  return static_cast<ThreadBeginning*>(nullptr);
}

std::optional<Error> detail::AwaitBeginning(ThreadBeginning* /*beginning*/,
                                            std::chrono::milliseconds /*wait*/) {
  return Error();
}

}  // namespace os
