#include "app/linux/request_log.h"

#include <chrono>

#include "http/request_log_line.h"
#include "os/posix/standard_error.h"

namespace app {

void LogServedRequest(const http::ServedRequest& served) noexcept {
  try {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    os::WriteWholeLineToStandardError(http::RequestLogLine(served, now));
  } catch (...) {
    // Out of memory: the answer has gone out, only its line is lost.
  }
}

}  // namespace app
