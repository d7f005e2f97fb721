#include "os/full_path.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "os/posix/folder_separator.h"

namespace os {
namespace {

constexpr std::size_t InitialCwdBufferBytes = 256;
constexpr std::size_t MaxCwdBufferBytes = 1 << 20;

std::optional<std::string> CurrentDirectory() {
  for (std::size_t size = InitialCwdBufferBytes; size <= MaxCwdBufferBytes; size *= 2) {
    std::string buffer(size, '\0');
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(buffer.find('\0'));
      return buffer;
    }
    if (errno != ERANGE) {
      break;
    }
  }
  return std::nullopt;
}

std::vector<std::string_view> ResolvedSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  while (!path.empty()) {
    const std::size_t end = std::min(path.find(FolderSeparator), path.size());
    const std::string_view segment = path.substr(0, end);
    path.remove_prefix(std::min(end + 1, path.size()));
    if (segment.empty() || segment == ".") {
      continue;
    }
    if (segment == "..") {
      if (!segments.empty()) {
        segments.pop_back();
      }
      continue;
    }
    segments.push_back(segment);
  }
  return segments;
}

}  // namespace

std::string FullPath(const NativePath& path) {
  std::string absolute;
  if (path.empty() || path.front() != FolderSeparator) {
    const std::optional<std::string> cwd = CurrentDirectory();
    if (!cwd) {
      return std::string(path);
    }
    absolute = *cwd + FolderSeparator;
  }
  absolute.append(path);

  std::string result;
  for (const std::string_view segment : ResolvedSegments(absolute)) {
    result.append(1, FolderSeparator).append(segment);
  }
  if (result.empty() || absolute.back() == FolderSeparator) {
    result.push_back(FolderSeparator);
  }
  return result;
}

}  // namespace os
