#pragma once

#include <cstddef>

namespace http {

// Where a request being read counts the memory it holds, so that a server can bound what all
// its requests hold together. The reader asks before what it keeps grows (held_bytes.h), and
// tells when it shrinks.
class RequestRoom {
 public:
  virtual ~RequestRoom() = default;
  // Whether the request may hold `bytes` in all from now on: its record, its header lines and
  // the line being read. False refuses the request (a bare 503).
  virtual bool Fit(std::size_t bytes) = 0;
};

}  // namespace http
