#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "tests/toolkit/main_loop.h"
#include "toolkit/application.h"

namespace toolkit {
namespace {

using toolkit_test::Application;
using toolkit_test::RunBounded;

TEST(TApplication, OffscreenMeansNoDesktop) {
  EXPECT_FALSE(Application().HasDesktop());
}

TEST(TApplication, TerminationSignalsEndTheLoopLikeQuit) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    // Blocked in every thread since start-up: it waits on the descriptor for the loop.
    ASSERT_EQ(kill(getpid(), signal_number), 0);
    EXPECT_EQ(RunBounded(), 0) << strsignal(signal_number);
  }
}

}  // namespace
}  // namespace toolkit
