#include "tests/os/system_errors.h"

#include <errno.h>

namespace os_test {

os::Error NoSuchFileError() {
  return os::Error(ENOENT);
}
os::Error FileTooLargeError() {
  return os::Error(EFBIG);
}
os::Error TimedOutError() {
  return os::Error(ETIMEDOUT);
}

}  // namespace os_test
