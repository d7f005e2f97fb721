#include <gtest/gtest.h>

#include "tests/toolkit/main_loop.h"
#include "toolkit/application.h"

// One application object for the whole run, with the program's failure policy, as in the
// program.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  toolkit_test::TestApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
