#include "os/read_only_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

// The failures of ReadOnlyFile::Open and their error codes here:
//   no such file, or a name that holds a NUL byte      ENOENT
//   a folder                                           EISDIR
//   a FIFO, a device or a socket                       ENXIO
//   a writer holds an exclusive flock                  EWOULDBLOCK
//   more than max_size_bytes                           EFBIG
//   any other failing call                             that call's own

namespace os {
namespace {

// A file handle here is a descriptor; a moved-from object holds none.
constexpr std::intptr_t NoHandle = -1;

int Fd(std::intptr_t handle) {
  return static_cast<int>(handle);
}

// Non-blocking so that opening a FIFO with no writer returns at once; no controlling terminal
// is ever taken over by opening a terminal device.
constexpr int OpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// A file of another type than a regular one has no errno of its own; this is the text the
// kernel itself gives for opening a socket file, and it fits FIFOs and devices just as well.
constexpr int NotARegularFileError = ENXIO;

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

// The type check of an open file: 0 for a regular file, else the error the open fails with.
int TypeError(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) return NotARegularFileError;
  return 0;
}

}  // namespace

Result<ReadOnlyFile> ReadOnlyFile::Open(const NativePath& path, std::int64_t max_size_bytes) {
  // open(2) takes a C string and would open the name cut at the NUL; such a name names no file.
  if (path.find('\0') != std::string::npos) return Error(ENOENT);
  const int fd = open(path.c_str(), OpenFlags);
  if (fd < 0) return Error(errno);
  FdCloser closer(fd);

  // Locked first and looked at once, under the lock, where no locking writer changes the size.
  // Its type still decides the error when the lock is refused too.
  const int lock_error = flock(fd, LOCK_SH | LOCK_NB) == 0 ? 0 : errno;
  struct stat status {};
  if (fstat(fd, &status) != 0) return Error(errno);
  if (const int error = TypeError(status); error != 0) return Error(error);
  if (lock_error != 0) return Error(lock_error);
  if (status.st_size > max_size_bytes) return Error(EFBIG);
  return ReadOnlyFile(closer.Release(), status.st_size);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : handle_(std::exchange(other.handle_, NoHandle)), size_(other.size_) {}

ReadOnlyFile::~ReadOnlyFile() {
  // Closing also drops the shared lock.
  if (handle_ != NoHandle) close(Fd(handle_));
}

Result<std::string> ReadOnlyFile::ReadAll() const {
  std::string content(static_cast<std::size_t>(size_), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t got =
        pread(Fd(handle_), content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error(errno);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  content.resize(done);
  return content;
}

}  // namespace os
