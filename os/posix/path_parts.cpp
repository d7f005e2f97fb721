#include "os/path_parts.h"

#include "os/posix/folder_separator.h"

namespace os {

std::size_t FileNameStart(std::string_view path) {
  const std::size_t separator = path.rfind(FolderSeparator);
  return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace os
