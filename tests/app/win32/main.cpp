#include <gtest/gtest.h>

#include "app/failure_report.h"
#include "tests/app/main_loop.h"
#include "toolkit/application.h"

namespace app_test {
namespace {

toolkit::TApplication* the_application = nullptr;

}  // namespace

toolkit::TApplication& Application() {
  return *the_application;
}

}  // namespace app_test

// One application object for the whole run, with the program's failure policy, as in the
// program.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  toolkit::TApplication application(argc, argv, app::ProgramFailurePolicy());
  app_test::the_application = &application;
  return RUN_ALL_TESTS();
}
