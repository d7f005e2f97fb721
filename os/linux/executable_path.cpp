#include "os/executable_path.h"

#include <errno.h>
#include <unistd.h>

#include <utility>

#include "os/path_parts.h"

namespace os {
namespace {

constexpr const char* SelfExeLink = "/proc/self/exe";
constexpr std::size_t InitialPathBufferBytes = 256;
constexpr std::size_t MaxPathBufferBytes = 1 << 20;

}  // namespace

Result<std::string> ExecutablePath() {
  // readlink does not say whether it cut the name short, so the buffer grows until the name
  // leaves room to spare.
  for (std::size_t size = InitialPathBufferBytes; size <= MaxPathBufferBytes; size *= 2) {
    std::string buffer(size, '\0');
    const ssize_t length = readlink(SelfExeLink, buffer.data(), buffer.size());
    if (length < 0) return Error(errno);
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return buffer;
    }
  }
  return Error(ENAMETOOLONG);
}

Result<NativePath> ExecutableFolder() {
  Result<std::string> path = ExecutablePath();
  if (!path) return path.Failure();
  // Cut in place: the room left takes a file name later.
  std::string folder = std::move(*path);
  folder.resize(FolderOf(folder).size());
  return folder;
}

}  // namespace os
