#include "os/posix/open_file_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

TEST(OpenFileLimit, SoftLimitIsRaisedToTheHardLimit) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max < 512) GTEST_SKIP() << "hard limit too low to lower the soft one";
  const rlimit lowered{256, limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  EXPECT_FALSE(os::RaiseOpenFileLimit().Failed());
  rlimit raised{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &raised), 0);
  EXPECT_EQ(raised.rlim_cur, limit.rlim_max);
}

}  // namespace
