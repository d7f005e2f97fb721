#include "tests/os/system_errors.h"

#include <windows.h>

namespace test_support {

os::Error NoSuchFileError() {
  return os::Error(ERROR_FILE_NOT_FOUND);
}
os::Error FileTooLargeError() {
  return os::Error(ERROR_FILE_TOO_LARGE);
}
os::Error TimedOutError() {
  return os::Error(WSAETIMEDOUT);
}

}  // namespace test_support
