#include "os/path_parts.h"

namespace os {
namespace {

constexpr char FolderSeparator = '/';

std::size_t FileNameStart(std::string_view path) {
  const std::size_t separator = path.rfind(FolderSeparator);
  return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace

std::string_view FolderOf(std::string_view path) {
  return path.substr(0, FileNameStart(path));
}

std::string_view FileNameOf(std::string_view path) {
  return path.substr(FileNameStart(path));
}

}  // namespace os
