#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace test_support {

// A private X server on a display number that it picks itself (-displayfd), so that tests running
// side by side never meet. Ended by its PID with the object.
class Xvfb {
 public:
  // Its standard output and standard error go to `log_path`.
  explicit Xvfb(const std::string& log_path);

  // ":N", or empty when the server did not come up in time.
  const std::string& Display() const { return display_; }

 private:
  bool StartOnce(const std::string& log_path);

  std::unique_ptr<ChildProcess> server_;
  std::string display_;
};

}  // namespace test_support
