// The file, path and error-text calls that the challenge handler stands on, on Windows.
#include <gtest/gtest.h>

#include <string>

#include "os/path_parts.h"

namespace {

TEST(PathParts, SplitsAfterTheLastBackslashOrColon) {
  EXPECT_EQ(os::FolderOf("C:\\ct\\challenge-tray.exe"), "C:\\ct\\");
  EXPECT_EQ(os::FileNameOf("C:\\ct\\challenge-tray.exe"), "challenge-tray.exe");
  EXPECT_EQ(os::FolderOf("C:token"), "C:");
  EXPECT_EQ(os::FileNameOf("C:token"), "token");
  EXPECT_EQ(os::FolderOf("token"), "");
  EXPECT_EQ(os::FileNameOf("token"), "token");
}

}  // namespace
