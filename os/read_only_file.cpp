#include "os/read_only_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>

#include "os/error_text.h"
#include "os/file_error.h"
#include "os/full_path.h"

namespace os {
namespace {

// Non-blocking so that opening a FIFO with no writer returns at once; no controlling terminal
// is ever taken over by opening a terminal device.
constexpr int OpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// A file of another type than a regular one has no errno of its own; this is the text the
// kernel itself gives for opening a socket file, and it fits FIFOs and devices just as well.
constexpr int NotARegularFileError = ENXIO;

std::string ShownPath(const std::string& path) {
  std::string shown = FullPath(path);
  // The message travels as a C string in the exception; a NUL would cut it short.
  std::replace(shown.begin(), shown.end(), '\0', '?');
  return shown;
}

// Takes the failing call's errno by value: working out the full path makes calls of its own.
[[noreturn]] void ThrowOpenFailure(const std::string& path, int error_code) {
  throw EFileError("Cannot open file \"" + ShownPath(path) + "\". " + ErrorText(error_code),
                   error_code);
}

[[noreturn]] void ThrowReadFailure(const std::string& path, const std::string& text,
                                   int error_code) {
  throw EFileError("Cannot read file \"" + ShownPath(path) + "\". " + text, error_code);
}

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

ReadOnlyFile::ReadOnlyFile(std::string path, std::int64_t max_size_bytes) : path_(std::move(path)) {
  // open(2) takes a C string and would open the name cut at the NUL; such a name names no file.
  if (path_.find('\0') != std::string::npos) {
    ThrowOpenFailure(path_, ENOENT);
  }
  const int fd = open(path_.c_str(), OpenFlags);
  if (fd < 0) {
    ThrowOpenFailure(path_, errno);
  }
  FdCloser closer(fd);

  struct stat status {};
  if (fstat(fd, &status) != 0) {
    ThrowOpenFailure(path_, errno);
  }
  if (S_ISDIR(status.st_mode)) {
    ThrowOpenFailure(path_, EISDIR);
  }
  if (!S_ISREG(status.st_mode)) {
    ThrowOpenFailure(path_, NotARegularFileError);
  }
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
    ThrowOpenFailure(path_, errno);
  }
  // Sized again under the lock: a locking writer may have changed the file since the first look.
  if (fstat(fd, &status) != 0) {
    ThrowOpenFailure(path_, errno);
  }
  if (status.st_size > max_size_bytes) {
    ThrowOpenFailure(path_, EFBIG);
  }
  size_ = status.st_size;
  fd_ = closer.Release();
}

ReadOnlyFile::~ReadOnlyFile() {
  // Closing also drops the shared lock.
  close(fd_);
}

std::string ReadOnlyFile::ReadAll() const {
  std::string content(static_cast<std::size_t>(size_), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t got =
        pread(fd_, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      const int error = errno;
      ThrowReadFailure(path_, ErrorText(error), error);
    }
    if (got == 0) {
      ThrowReadFailure(path_,
                       "The file ended after " + std::to_string(done) + " of " +
                           std::to_string(content.size()) + " bytes",
                       0);
    }
    done += static_cast<std::size_t>(got);
  }
  return content;
}

}  // namespace os
