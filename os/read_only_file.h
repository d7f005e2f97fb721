#pragma once

#include <cstdint>
#include <string>

#include "os/error.h"
#include "os/native_path.h"

namespace os {

// A regular file opened for reading and shared with other readers only, for as long as the object
// lives; closing happens in the destructor, on every path.
//
// Any number of readers may hold one file at the same time; a writer that holds the file (a
// locking one, on systems where locks are advisory) makes the open fail at once, so a file is
// never read half-written. Opening never waits: what is not a regular file is refused instead of
// blocking the calling thread.
class ReadOnlyFile {
 public:
  // Opens and sizes the file. It fails with the system's own error for each cause; a name that
  // holds a NUL byte names no file, a folder or another kind of file is refused, and so is a
  // file of more than max_size_bytes (each system's implementation lists its codes). On Windows
  // a device is never opened, not even for a moment: a name that the system keeps for one (CON,
  // NUL.txt, COM1, ...) is the file of that name in its folder, like any other name.
  static Result<ReadOnlyFile> Open(const NativePath& path, std::int64_t max_size_bytes);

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
  ReadOnlyFile(std::intptr_t handle, std::int64_t size) : handle_(handle), size_(size) {}

  std::intptr_t handle_;  // a descriptor or a handle, whichever the system uses
  std::int64_t size_ = 0;
};

}  // namespace os
