#pragma once

#include <string>

namespace test_support {

// Holds a flock on a file for as long as it lives.
class FileLock {
 public:
  FileLock(const std::string& path, int operation);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

}  // namespace test_support
