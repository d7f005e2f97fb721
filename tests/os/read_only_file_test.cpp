// ReadOnlyFile as every system gives it: sizes, exact bytes, concurrent readers, the failures
// that the challenge handler reports. The codes come from each system's system_errors.cpp.
#include "os/read_only_file.h"

#include <gtest/gtest.h>

#include <string>

#include "os/error_text.h"
#include "os/native_path.h"
#include "tests/os/system_errors.h"
#include "tests/support/challenge_folder.h"

namespace {

using test_support::ChallengeFolder;

TEST(ReadOnlyFile, SizeLimitIsInclusive) {
  ChallengeFolder folder;
  const std::string path = folder.Path() + folder.AddFile("0123456789");
  {
    const os::Result<os::ReadOnlyFile> file = os::ReadOnlyFile::Open(os::NativePathOf(path), 10);
    ASSERT_TRUE(file) << os::ErrorText(file.Failure());
    EXPECT_EQ(file->Size(), 10);
    const os::Result<std::string> content = file->ReadAll();
    ASSERT_TRUE(content);
    EXPECT_EQ(*content, "0123456789");
  }
  const os::Result<os::ReadOnlyFile> refused = os::ReadOnlyFile::Open(os::NativePathOf(path), 9);
  ASSERT_FALSE(refused) << "a file above the limit was opened";
  EXPECT_EQ(refused.Failure(), test_support::FileTooLargeError());
}

TEST(ReadOnlyFile, ReadsEveryByteUnchangedAndFromTheStartEachTime) {
  ChallengeFolder folder;
  const std::string bytes("a\0b\r\nc\xff\x80\n", 9);
  const std::string path = folder.Path() + folder.AddFile(bytes);
  const os::Result<os::ReadOnlyFile> file = os::ReadOnlyFile::Open(os::NativePathOf(path), 100);
  ASSERT_TRUE(file) << os::ErrorText(file.Failure());
  EXPECT_EQ(file->Size(), 9);
  for (int round = 0; round < 2; ++round) {
    const os::Result<std::string> content = file->ReadAll();
    ASSERT_TRUE(content) << os::ErrorText(content.Failure());
    EXPECT_EQ(*content, bytes);
  }
}

TEST(ReadOnlyFile, EmptyFileGivesNoBytes) {
  ChallengeFolder folder;
  const os::Result<os::ReadOnlyFile> file =
      os::ReadOnlyFile::Open(os::NativePathOf(folder.Path() + folder.AddFile("")), 100);
  ASSERT_TRUE(file) << os::ErrorText(file.Failure());
  EXPECT_EQ(file->Size(), 0);
  const os::Result<std::string> content = file->ReadAll();
  ASSERT_TRUE(content);
  EXPECT_EQ(*content, "");
}

TEST(ReadOnlyFile, ManyReadersHoldTheFileAtOnce) {
  ChallengeFolder folder;
  const std::string path = folder.Path() + folder.AddFile("shared");
  const os::Result<os::ReadOnlyFile> first = os::ReadOnlyFile::Open(os::NativePathOf(path), 100);
  ASSERT_TRUE(first) << os::ErrorText(first.Failure());
  const os::Result<os::ReadOnlyFile> second = os::ReadOnlyFile::Open(os::NativePathOf(path), 100);
  ASSERT_TRUE(second) << os::ErrorText(second.Failure());
  EXPECT_EQ(*first->ReadAll(), "shared");
  EXPECT_EQ(*second->ReadAll(), "shared");
}

TEST(ReadOnlyFile, MissingFileFailsWithTheSystemsNotFoundError) {
  ChallengeFolder folder;
  const os::Result<os::ReadOnlyFile> missing =
      os::ReadOnlyFile::Open(os::NativePathOf(folder.Path() + folder.NewName()), 100);
  ASSERT_FALSE(missing) << "a missing file was opened";
  EXPECT_EQ(missing.Failure(), test_support::NoSuchFileError());
  const std::string text = os::ErrorText(missing.Failure());
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.back(), '.');
  EXPECT_GT(static_cast<unsigned char>(text.back()), 32);
}

TEST(ReadOnlyFile, NameWithNulByteNamesNoFile) {
  ChallengeFolder folder;
  const std::string path = folder.Path() + folder.AddFile("cut here");
  const os::Result<os::ReadOnlyFile> file =
      os::ReadOnlyFile::Open(os::NativePathOf(path + std::string(1, '\0') + "more"), 100);
  ASSERT_FALSE(file) << "the name cut at its NUL byte was opened";
  EXPECT_EQ(file.Failure(), test_support::NoSuchFileError());
}

TEST(ReadOnlyFile, MovedFromObjectLeavesTheFileToTheNewOne) {
  ChallengeFolder folder;
  const std::string path = folder.Path() + folder.AddFile("moved");
  os::Result<os::ReadOnlyFile> file = os::ReadOnlyFile::Open(os::NativePathOf(path), 100);
  ASSERT_TRUE(file);
  const os::ReadOnlyFile moved(std::move(*file));
  EXPECT_EQ(*moved.ReadAll(), "moved");
}

}  // namespace
