#include "tests/support/challenge_folder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "os/executable_path.h"
#include "os/path_parts.h"

namespace test_support {
namespace {

std::string OwnFolder() {
  const os::Result<std::string> exe = os::ExecutablePath();
  if (!exe) throw std::runtime_error("the test program's own path is unknown");
  return std::string(os::FolderOf(*exe));
}

// Test processes share the folder, many at once under CTest: the clock and a random number keep
// their names apart without a process id, which each system spells in its own way.
std::string RunTag() {
  const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return std::to_string(microseconds.count()) + "-" + std::to_string(std::random_device()());
}

}  // namespace

ChallengeFolder::ChallengeFolder()
    : folder_(OwnFolder()), prefix_("ctray-test-" + RunTag() + "-") {}

ChallengeFolder::~ChallengeFolder() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_ + *it, ignored);
  }
}

std::string ChallengeFolder::NewName() {
  std::string name = prefix_ + std::to_string(++counter_);
  made_.push_back(name);
  return name;
}

void ChallengeFolder::Track(const std::string& name) {
  made_.push_back(name);
}

std::string ChallengeFolder::AddFile(std::string_view content) {
  std::string name = NewName();
  WriteFile(name, content);
  return name;
}

void ChallengeFolder::WriteFile(const std::string& name, std::string_view content) {
  std::ofstream out(folder_ + name, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + folder_ + name);
}

void ChallengeFolder::ReplaceFile(const std::string& name, std::string_view content) {
  const std::string temporary = name + ".new";
  Track(temporary);
  WriteFile(temporary, content);
  std::filesystem::rename(folder_ + temporary, folder_ + name);
}

std::string ChallengeFolder::AddFolder() {
  std::string name = NewName();
  if (!std::filesystem::create_directory(folder_ + name)) {
    throw std::runtime_error("cannot make the folder " + folder_ + name);
  }
  return name;
}

void ChallengeFolder::AddSymlink(const std::string& name, const std::string& target) {
  std::filesystem::create_symlink(target, folder_ + name);
}

}  // namespace test_support
