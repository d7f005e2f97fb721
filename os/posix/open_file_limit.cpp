#include "os/posix/open_file_limit.h"

#include <errno.h>
#include <sys/resource.h>

namespace os {

Error RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return Error(errno);
  if (limit.rlim_cur == limit.rlim_max) return Error();
  limit.rlim_cur = limit.rlim_max;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0 ? Error() : Error(errno);
}

}  // namespace os
