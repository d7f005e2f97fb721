#pragma once

#include "os/error.h"

namespace test_support {

// The codes that each system's os calls give for the causes the shared tests provoke.
os::Error NoSuchFileError();
os::Error FileTooLargeError();
os::Error TimedOutError();

}  // namespace test_support
