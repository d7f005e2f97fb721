// The file, path and error-text calls that the challenge handler stands on.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "os/error_text.h"
#include "os/executable_path.h"
#include "os/full_path.h"
#include "os/read_only_file.h"
#include "tests/support/challenge_folder.h"

namespace {

using test_support::ChallengeFolder;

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

TEST(ReadOnlyFile, SizeLimitIsInclusive) {
  ChallengeFolder folder;
  const std::string name = folder.AddFile("0123456789");
  const std::string path = folder.Path() + name;
  {
    const os::Result<os::ReadOnlyFile> file = os::ReadOnlyFile::Open(path, 10);
    ASSERT_TRUE(file) << os::ErrorText(file.Failure());
    EXPECT_EQ(file->Size(), 10);
    const os::Result<std::string> content = file->ReadAll();
    ASSERT_TRUE(content);
    EXPECT_EQ(*content, "0123456789");
  }
  const os::Result<os::ReadOnlyFile> refused = os::ReadOnlyFile::Open(path, 9);
  ASSERT_FALSE(refused) << "a file above the limit was opened";
  EXPECT_EQ(refused.Failure(), os::Error(EFBIG));
}

TEST(ReadOnlyFile, FailureKeepsTheErrnoOfTheOpen) {
  ChallengeFolder folder;
  const std::string path = folder.Path() + folder.NewName();
  const os::Result<os::ReadOnlyFile> missing = os::ReadOnlyFile::Open(path, 100);
  ASSERT_FALSE(missing) << "a missing file was opened";
  EXPECT_EQ(missing.Failure(), os::Error(ENOENT));
}

}  // namespace
