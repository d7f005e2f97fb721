#include "os/file_size.h"

#include <errno.h>
#include <sys/stat.h>

namespace os {

Result<std::int64_t> ListedFileSize(const std::string& path) {
  if (path.find('\0') != std::string::npos) return Error(ENOENT);
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return Error(errno);
  return static_cast<std::int64_t>(status.st_size);
}

}  // namespace os
