#pragma once

#include <exception>
#include <functional>

#include "toolkit/application.h"

namespace app {

// Makes the program's main form (a TForm2) with application.CreateForm().
using MainFormMaker = std::function<void(toolkit::TApplication&)>;

// The start-up that every system shares, once the entry point has made its own preparations:
// makes the application object (with the program's failure policy), lets `prepare` finish it,
// builds the main form, and runs the main loop. A form that cannot be built is shown in the
// "Application Error" box and gives ExitFailed; so does an application object that cannot be
// made, reported without one. Otherwise the main loop's exit code. The main form is a plain
// Form2 unless `make_main_form` makes it.
int RunProgram(int& argc, char** argv,
               const std::function<void(toolkit::TApplication&)>& prepare = {},
               const MainFormMaker& make_main_form = {});

// For a failure before any application object exists: reports it without one and gives
// ExitFailed.
int FailedStart(std::exception_ptr failure) noexcept;

}  // namespace app
