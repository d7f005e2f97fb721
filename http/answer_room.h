#pragma once

#include <cstddef>

namespace http {

// Where a handler asks for room for the answer it is about to make, so that no body is made for
// which the server has no room (connection_memory.h counts it in the answer budget).
class AnswerRoom {
 public:
  virtual ~AnswerRoom() = default;
  // Whether the answer may hold `bytes` in all (header block and body), if there is room now.
  virtual bool TryHold(std::size_t bytes) = 0;
  // The same, having room made and waiting a while for it.
  virtual bool Hold(std::size_t bytes) = 0;
};

}  // namespace http
