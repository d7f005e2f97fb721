#include "os/path_parts.h"

namespace os {
namespace {

constexpr char FolderSeparator = '/';

}  // namespace

std::size_t FileNameStart(std::string_view path) {
  const std::size_t separator = path.rfind(FolderSeparator);
  return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace os
