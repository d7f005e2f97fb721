// The messages a challenge file's failures reach the client with.
#include "responder/challenge_file.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/error.h"
#include "os/error_text.h"
#include "tests/support/challenge_folder.h"

namespace {

using test_support::ChallengeFolder;

TEST(ChallengeFile, SizeLimitIsInclusive) {
  ChallengeFolder folder;
  const std::string name = folder.AddFile("0123456789");
  const std::string path = folder.Path() + name;
  EXPECT_EQ(responder::ReadChallengeFile(path, 10), "0123456789");
  try {
    responder::ReadChallengeFile(path, 9);
    FAIL() << "a file above the limit was read";
  } catch (const responder::EFileError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot open file \"" + path + "\". " + os::ErrorText(os::Error(EFBIG)));
    EXPECT_EQ(std::string(failure.what()), "Cannot open file \"" + path + "\". File too large");
  }
}

TEST(ChallengeFile, FailureNamesTheErrorOfTheOpen) {
  ChallengeFolder folder;
  const std::string path = folder.Path() + folder.NewName();
  try {
    responder::ReadChallengeFile(path, 100);
    FAIL() << "a missing file was read";
  } catch (const responder::EFileError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot open file \"" + path + "\". " + os::ErrorText(os::Error(ENOENT)));
  }
}

TEST(ChallengeFile, RelativePathIsShownAbsolute) {
  ChallengeFolder folder;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  const std::string name = folder.NewName();
  std::string message;
  try {
    responder::ReadChallengeFile("./sub/../" + name, 100);
  } catch (const responder::EFileError& failure) {
    message = failure.what();
  }
  std::filesystem::current_path(before);
  EXPECT_EQ(message,
            "Cannot open file \"" + folder.Path() + name + "\". No such file or directory");
}

}  // namespace
