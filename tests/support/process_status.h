#pragma once

#include <sys/types.h>

#include <string>

namespace test_support {

// A field of /proc/<pid>/status in KiB (VmRSS, VmHWM, ...), or -1 when there is none.
long ProcessStatusKiB(pid_t pid, const std::string& field);

}  // namespace test_support
