#pragma once

#include "http/served_request.h"

namespace app {

// The request log of --log-requests: one line per answer on standard error
// (http/request_log_line.h), written whole, by each connection's thread without waiting for any
// other. Under a service manager the journal keeps it.
void LogServedRequest(const http::ServedRequest& served) noexcept;

}  // namespace app
