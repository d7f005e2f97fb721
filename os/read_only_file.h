#pragma once

#include <cstdint>
#include <string>

namespace os {

// A regular file opened for reading and held under a shared flock for as long as the object
// lives; closing happens in the destructor, on every path.
//
// Opening never waits: a FIFO or a device is refused instead of blocking the calling thread.
// Any number of readers may hold one file at the same time. A writer that holds an exclusive
// flock on the file makes the open fail at once, so a writer that locks is never read half-way.
//
// Failures throw os::EFileError. Opening, locking and sizing give the message
//   Cannot open file "<full path>". <system text>
// and reading gives
//   Cannot read file "<full path>". <text>
// where <full path> is os::FullPath(path) (a NUL byte shown as "?") and <system text> is
// os::ErrorText of the failing call's own errno. The causes and their errno values:
//   no such file, or a name that holds a NUL byte      ENOENT
//   a folder                                           EISDIR
//   a FIFO, a device or a socket                       ENXIO
//   a writer holds an exclusive flock                  EWOULDBLOCK
//   more than max_size_bytes                           EFBIG
//   a read error                                       that of the read
//   the file ends before its size was read             "The file ended after <n> of <size> bytes"
class ReadOnlyFile {
 public:
  ReadOnlyFile(std::string path, std::int64_t max_size_bytes);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // The size in bytes, as it was when the file was opened and locked.
  std::int64_t Size() const { return size_; }

  // The whole file from its start: exactly Size() bytes, unchanged. Never returns bytes that the
  // file did not supply.
  std::string ReadAll() const;

 private:
  std::string path_;
  int fd_ = -1;
  std::int64_t size_ = 0;
};

}  // namespace os
