#pragma once

#include <stdexcept>
#include <string>

namespace os {

// A file could not be opened, sized or read. The message is meant for the user as it stands;
// the errno value behind it is kept for callers that need to tell causes apart.
class EFileError : public std::runtime_error {
 public:
  EFileError(const std::string& message, int error_code)
      : std::runtime_error(message), error_code_(error_code) {}
  int ErrorCode() const { return error_code_; }

 private:
  int error_code_;
};

}  // namespace os
