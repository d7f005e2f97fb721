#pragma once

#include <stdexcept>
#include <string>

namespace app {

// The silent failure: it ends what the main loop was handling and is reported to no one. Derive
// from it for any failure that only means "stop here".
class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
  explicit EAbort(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace app
