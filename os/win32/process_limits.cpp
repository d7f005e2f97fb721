#include "os/process_limits.h"

namespace os {

// Windows sets no per-process count of handles or threads that a server would meet first: what
// runs out is memory, and that shows only as a failure to accept or to start a thread.
ProcessLimits CurrentProcessLimits() {
  return {};
}

}  // namespace os
