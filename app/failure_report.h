#pragma once

#include <exception>
#include <string>

#include "toolkit/failure_policy.h"

namespace app {

// A failure that escaped the handling of one event in the main loop: EAbort and its
// descendants are dropped, any other std::exception goes to the error box, and anything else
// thrown goes to the "Application Error" box.
toolkit::FailureReport DescribeLoopFailure(std::exception_ptr failure);

// The "Application Error" text for any failure, with the module and offset of the code that
// raised it where the failure recorded that (the listener's failures do), and otherwise of the
// failure's type information, which is at least stable from run to run.
std::string DescribeUnhandledFailure(std::exception_ptr failure);

// The two above, as the application object takes them.
toolkit::FailurePolicy ProgramFailurePolicy();

}  // namespace app
