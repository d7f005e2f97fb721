/*
 * Owns the application object of a test run and lends it out through a file-wide pointer.
 */
#include "app/failure_report.h"
#include "tests/toolkit/main_loop.h"
#include "toolkit/application.h"

namespace toolkit_test {
namespace {

toolkit::TApplication* the_application = nullptr;

}  // namespace

TestApplication::TestApplication(int& argc, char** argv)
    : application_(
          std::make_unique<toolkit::TApplication>(argc, argv, app::ProgramFailurePolicy())) {
  the_application = application_.get();
}

TestApplication::~TestApplication() {
  // Runs before application_ is destroyed, so the pointer does not outlive the object.
  the_application = nullptr;
}

toolkit::TApplication& Application() {
  return *the_application;
}

}  // namespace toolkit_test
