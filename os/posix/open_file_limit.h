#pragma once

#include "os/error.h"

namespace os {

// Raises the soft limit of open files to the hard limit, since every connection holds a
// descriptor and their number is not limited. A failure changes nothing.
Error RaiseOpenFileLimit();

}  // namespace os
