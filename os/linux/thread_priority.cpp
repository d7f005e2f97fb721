#include <errno.h>
#include <sched.h>
#include <sys/resource.h>

#include "os/thread.h"

namespace os {

namespace {

constexpr int HighestNiceValue = -20;
constexpr int NormalNiceValue = 0;

}  // namespace

Result<RaisedPriority> TryRaiseCurrentThreadPriority() {
  // On Linux the nice value is per thread: "who" 0 with PRIO_PROCESS is the calling thread.
  RaisedPriority raised;
  raised.previous = getpriority(PRIO_PROCESS, 0);
  if (setpriority(PRIO_PROCESS, 0, HighestNiceValue) != 0) return Error(errno);
  // "Reset on fork" makes the system start every thread created here at nice 0, which spares
  // each connection thread a call (and the reschedule it forces) of its own. It only gives back
  // the priority the thread had when that was the normal one.
  if (raised.previous == NormalNiceValue) {
    const sched_param parameters{};
    raised.new_threads_start_at_previous =
        sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &parameters) == 0;
  }
  return raised;
}

void RestoreCurrentThreadPriority(int previous) {
  setpriority(PRIO_PROCESS, 0, previous);
}

}  // namespace os
