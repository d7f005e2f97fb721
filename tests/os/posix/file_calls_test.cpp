// The file, path and error-text calls that the challenge handler stands on, as POSIX systems
// give them (the shared ReadOnlyFile cases are in read_only_file_test.cpp).
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "os/error_text.h"
#include "os/executable_path.h"
#include "os/full_path.h"

namespace {

TEST(ErrorText, GivesTheSystemTextWithoutTrailingPeriodOrBlanks) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {ENOENT, "No such file or directory"},
      {EISDIR, "Is a directory"},
      {EACCES, "Permission denied"},
      {EWOULDBLOCK, "Resource temporarily unavailable"},
      {EFBIG, "File too large"},
      {ENXIO, "No such device or address"},
      {EMFILE, "Too many open files"},
      {0, "Success"},
      {987654, "Unknown error 987654"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(os::ErrorText(os::Error(c.code)), c.text);
  }
}

class FullPath : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = std::filesystem::current_path();
    std::filesystem::current_path("/usr/share");
  }
  void TearDown() override { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

TEST_F(FullPath, ResolvesAsTextAgainstTheWorkingDirectory) {
  struct Case {
    const char* path;
    const char* full;
  };
  const Case cases[] = {
      {"/opt/ct/token", "/opt/ct/token"},
      {"/opt/ct/", "/opt/ct/"},
      {"/", "/"},
      {"/opt//ct///token", "/opt/ct/token"},
      {"/opt/./ct/./token", "/opt/ct/token"},
      {"/opt/ct/.", "/opt/ct"},
      {"/opt/ct/..", "/opt"},
      {"/opt/ct/../", "/opt/"},
      {"/opt/ct/../../../..", "/"},
      {"/..", "/"},
      {"/opt/ct/...", "/opt/ct/..."},
      {"/opt/ct/.hidden", "/opt/ct/.hidden"},
      {"/opt/ct/a\\b", "/opt/ct/a\\b"},
      {"token", "/usr/share/token"},
      {"./token", "/usr/share/token"},
      {"../token", "/usr/token"},
      {"a/../../../../b", "/b"},
      {"", "/usr/share/"},
      {".", "/usr/share"},
      // Not looked up: a symbolic link stays as it is named.
      {"/proc/self/exe", "/proc/self/exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(os::FullPath(c.path), c.full);
  }
}

TEST(ExecutablePath, IsTheRunningTestProgram) {
  const os::Result<std::string> found = os::ExecutablePath();
  ASSERT_TRUE(found) << os::ErrorText(found.Failure());
  const std::string& path = *found;
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(path.ends_with("/os_tests")) << path;
  struct stat named {};
  struct stat running {};
  ASSERT_EQ(stat(path.c_str(), &named), 0);
  ASSERT_EQ(stat("/proc/self/exe", &running), 0);
  EXPECT_EQ(named.st_ino, running.st_ino);
  EXPECT_EQ(named.st_dev, running.st_dev);
}

}  // namespace
