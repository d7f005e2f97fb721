#include "os/posix/standard_error.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

namespace os {

void WriteWholeLineToStandardError(std::string_view line) noexcept {
  while (!line.empty()) {
    const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    line.remove_prefix(static_cast<std::size_t>(written));
  }
}

void SurviveAClosedStandardError() {
  // The sockets send with MSG_NOSIGNAL already; standard error is the only other output.
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace os
