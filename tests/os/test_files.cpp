#include "tests/os/test_files.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "os/executable_path.h"
#include "os/path_parts.h"

namespace os_test {
namespace {

std::string OwnFolder() {
  const os::Result<std::string> exe = os::ExecutablePath();
  if (!exe) throw std::runtime_error("the test program's own path is unknown");
  return std::string(os::FolderOf(*exe));
}

// Unique enough between runs that share the folder: the clock at start, in microseconds.
std::string RunTag() {
  return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
}

}  // namespace

TestFiles::TestFiles() : folder_(OwnFolder()), prefix_("ctray-os-test-" + RunTag() + "-") {}

TestFiles::~TestFiles() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_ + *it, ignored);
  }
}

std::string TestFiles::NewName() {
  std::string name = prefix_ + std::to_string(++counter_);
  made_.push_back(name);
  return name;
}

std::string TestFiles::AddFile(std::string_view content) {
  const std::string path = folder_ + NewName();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string TestFiles::AddFolder() {
  const std::string path = folder_ + NewName();
  std::filesystem::create_directory(path);
  return path;
}

}  // namespace os_test
