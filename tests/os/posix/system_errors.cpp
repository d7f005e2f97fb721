#include "tests/os/system_errors.h"

#include <errno.h>

namespace test_support {

os::Error NoSuchFileError() {
  return os::Error(ENOENT);
}
os::Error FileTooLargeError() {
  return os::Error(EFBIG);
}
os::Error TimedOutError() {
  return os::Error(ETIMEDOUT);
}

}  // namespace test_support
