#include "app/run_program.h"

#include <exception>

#include "app/exit_codes.h"
#include "app/failure_report.h"
#include "app/main_window/form2.h"

namespace app {
namespace {

int RunApplication(int& argc, char** argv,
                   const std::function<void(toolkit::TApplication&)>& prepare,
                   const MainFormMaker& make_main_form) {
  toolkit::TApplication application(argc, argv, ProgramFailurePolicy());
  if (prepare) prepare(application);
  try {
    if (make_main_form) {
      make_main_form(application);
    } else {
      application.CreateForm<TForm2>();
    }
  } catch (...) {
    // The half-built form is gone already: no socket stays bound, no icon stays behind.
    application.ShowUnhandledFailure(std::current_exception());
    return ExitFailed;
  }
  return application.Run();
}

}  // namespace

int RunProgram(int& argc, char** argv, const std::function<void(toolkit::TApplication&)>& prepare,
               const MainFormMaker& make_main_form) {
  try {
    return RunApplication(argc, argv, prepare, make_main_form);
  } catch (...) {
    // Only reached when the application object itself could not be made, or not prepared.
    return FailedStart(std::current_exception());
  }
}

int FailedStart(std::exception_ptr failure) noexcept {
  try {
    toolkit::ReportFailureWithoutApplication(DescribeUnhandledFailure(failure));
  } catch (...) {
    // Out of memory while reporting: nothing sensible is left to show.
  }
  return ExitFailed;
}

}  // namespace app
