// challenge-tray: answers ACME HTTP-01 challenges on port 80 from the files beside its program
// file, with no window of its own on the screen.

#include <windows.h>

#include <exception>

#include "app/failure_report.h"
#include "app/main_window/win32/form2.h"
#include "app/win32/application.h"

namespace {

constexpr int ExitFailed = 1;

int RunProgram() {
  app::TApplication application;
  application.Initialize();
  application.SetMainFormOnTaskBar(true);
  try {
    application.CreateForm<app::TForm2>();
  } catch (...) {
    // The half-built form is gone already: no socket stays bound.
    application.ShowUnhandledFailure(std::current_exception());
    return ExitFailed;
  }
  return application.Run();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    return RunProgram();
  } catch (...) {
    // Only reached when the application object itself could not be made.
    try {
      app::ShowApplicationErrorBox(app::DescribeUnhandledFailure(std::current_exception()));
    } catch (...) {
    }
    return ExitFailed;
  }
}
