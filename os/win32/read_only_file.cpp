#include "os/read_only_file.h"

#include <windows.h>

namespace os {

Result<ReadOnlyFile> ReadOnlyFile::Open(const std::string&, std::int64_t) {
  return Error(ERROR_CALL_NOT_IMPLEMENTED);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : handle_(other.handle_), size_(other.size_) {
  other.handle_ = -1;
}

ReadOnlyFile::~ReadOnlyFile() = default;

Result<std::string> ReadOnlyFile::ReadAll() const {
  return Error(ERROR_CALL_NOT_IMPLEMENTED);
}

}  // namespace os
