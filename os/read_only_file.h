#pragma once

#include <cstdint>
#include <string>

#include "os/error.h"

namespace os {

// A regular file opened for reading and held under a shared flock for as long as the object
// lives; closing happens in the destructor, on every path.
//
// Opening never waits: a FIFO or a device is refused instead of blocking the calling thread.
// Any number of readers may hold one file at the same time. A writer that holds an exclusive
// flock on the file makes the open fail at once, so a writer that locks is never read half-way.
class ReadOnlyFile {
 public:
  // Opens, locks and sizes the file. The failures and their error codes:
  //   no such file, or a name that holds a NUL byte      ENOENT
  //   a folder                                           EISDIR
  //   a FIFO, a device or a socket                       ENXIO
  //   a writer holds an exclusive flock                  EWOULDBLOCK
  //   more than max_size_bytes                           EFBIG
  //   any other failing call                             that call's own
  static Result<ReadOnlyFile> Open(const std::string& path, std::int64_t max_size_bytes);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // The size in bytes, as it was when the file was opened and locked.
  std::int64_t Size() const { return size_; }

  // The file from its start, up to Size() bytes, unchanged: fewer when the file ended sooner,
  // never bytes that the file did not supply. Fails with the error of a failing read.
  Result<std::string> ReadAll() const;

 private:
  ReadOnlyFile(int fd, std::int64_t size) : fd_(fd), size_(size) {}

  int fd_ = -1;
  std::int64_t size_ = 0;
};

}  // namespace os
