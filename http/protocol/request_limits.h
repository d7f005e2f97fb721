#pragma once

#include <cstddef>

namespace http {

// What a request may be (RFC 9112, section 2.3 lets a server set these), and what one beyond a
// limit gets. Only the count of header lines is the server's to choose; the sizes are fixed.
struct RequestLimits {
  static constexpr std::size_t MaxRequestLineBytes = 8 * 1024;   // longer request line: 400
  static constexpr std::size_t MaxHeaderLineBytes = 8 * 1024;    // longer header, trailer or
                                                                 // chunk-size line: 400
  static constexpr std::size_t MaxHeaderBlockBytes = 64 * 1024;  // header lines together: 400
  static constexpr int MaxLeadingEmptyLines = 8;  // more empty lines before the request line: 400

  // Header or trailer lines; more: closed, no answer. The server's settings start from this
  // (ServerSettings::MaximumHeaderLineCount).
  static constexpr int DefaultMaximumHeaderLineCount = 1024;
  int MaximumHeaderLineCount = DefaultMaximumHeaderLineCount;
};

}  // namespace http
