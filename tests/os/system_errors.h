#pragma once

#include "os/error.h"

namespace os_test {

// The codes that each system's os calls give for the causes the shared tests provoke.
os::Error NoSuchFileError();
os::Error FileTooLargeError();
os::Error TimedOutError();

}  // namespace os_test
