/*
 * Opens an existing file and takes a flock on it, throwing when either step fails; closing the
 * descriptor in the destructor gives the lock up.
 */
#include "tests/support/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace test_support {
namespace {

[[noreturn]] void Fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

}  // namespace

FileLock::FileLock(const std::string& path, int operation)
    : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
  if (fd_ < 0) Fail("open " + path, errno);
  if (flock(fd_, operation) != 0) {
    // close() may change errno, so the reason is kept first.
    const int error = errno;
    close(fd_);
    Fail("flock " + path, error);
  }
}

FileLock::~FileLock() {
  close(fd_);
}

}  // namespace test_support
