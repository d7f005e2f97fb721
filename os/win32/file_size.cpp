#include "os/file_size.h"

#include <windows.h>

namespace os {

// Looking a name up by path may reach a device here; only the open file is asked.
Result<std::int64_t> ListedFileSize(const std::string&) {
  return Error(ERROR_NOT_SUPPORTED);
}

}  // namespace os
