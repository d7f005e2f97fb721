#pragma once

namespace os {

// Raises the soft limit of open files to the hard limit, since every connection holds a
// descriptor and their number is not limited. Failure changes nothing and is not reported.
void RaiseOpenFileLimit();

}  // namespace os
