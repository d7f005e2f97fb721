#include "os/thread.h"

#include <windows.h>

namespace os {

Error detail::StartDetachedThread(ThreadEntry, void*, std::size_t) {
  return Error(ERROR_CALL_NOT_IMPLEMENTED);
}

Result<RaisedPriority> TryRaiseCurrentThreadPriority() {
  return Error(ERROR_CALL_NOT_IMPLEMENTED);
}

void RestoreCurrentThreadPriority(int) {}

}  // namespace os
