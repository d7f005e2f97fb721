#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "http/served_request.h"

namespace http {

// What one line may hold of each field; longer fields are cut. Together they keep a line below
// the size that a write to a pipe keeps whole (PIPE_BUF, 4096 bytes on Linux), so that lines
// written at once by many connections never tear.
constexpr std::size_t MaxLoggedPeerChars = 64;
constexpr std::size_t MaxLoggedMethodChars = 32;
constexpr std::size_t MaxLoggedTargetChars = 2048;
constexpr std::size_t MaxRequestLogLineBytes = 4095;

// `bytes` as one word of printable ASCII: a backslash as "\\", every other byte below 0x21 (the
// blank included) or from 0x7F up as "\xHH" (lower-case hex), the rest as it is. A text that
// would be longer than `max_chars` (at least 4) is cut between escapes and ends in "\...", which
// no escaping makes. An empty text is "-".
std::string EscapedForLog(std::string_view bytes, std::size_t max_chars);

// One line for one answered request, ending in a line feed, of at most MaxRequestLogLineBytes:
//   2026-03-01T08:15:02Z 192.0.2.7 GET /.well-known/acme-challenge/Xq3 200 30
// the time in UTC, the client's address, the method, the target (both escaped as above), the
// status and the length of the answer's body in bytes; then " unsent" when the client was not
// given the whole answer.
std::string RequestLogLine(const ServedRequest& served, std::chrono::sys_seconds at);

}  // namespace http
