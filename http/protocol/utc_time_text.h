#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace http {

// The two forms in which the server writes a moment: UTC to the second, with English names
// whatever the locale.

// An HTTP date in IMF-fixdate form (RFC 9110, section 5.6.7), as an answer's Date line has it.
// `unix_seconds` counts from 1970-01-01 00:00:00 UTC.
inline constexpr std::size_t HttpDateChars = 29;  // "Sun, 06 Nov 1994 08:49:37 GMT"
void AppendHttpDate(std::string& out, std::int64_t unix_seconds);

// ISO 8601, as the request log has it.
inline constexpr std::size_t LogTimeChars = 20;  // "2026-03-01T08:15:02Z"
std::string LogTimeText(std::chrono::sys_seconds at);

}  // namespace http
