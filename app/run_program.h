#pragma once

#include <exception>
#include <functional>

#include "app/main_window/form2.h"
#include "toolkit/application.h"

namespace app {

// Makes the program's main form.
using MainFormMaker = void (*)(toolkit::TApplication&);
template <class Form>
void MakeMainForm(toolkit::TApplication& application) {
  application.CreateForm<Form>();
}

// The start-up that every system shares, once the entry point has made its own preparations:
// makes the application object (with the program's failure policy), lets `prepare` finish it,
// builds the main form, and runs the main loop. A form that cannot be built is shown in the
// "Application Error" box and gives ExitFailed; so does an application object that cannot be
// made, reported without one. Otherwise the main loop's exit code. The main form is Form2, or the
// one `make_main_form` makes.
int RunProgram(int& argc, char** argv,
               const std::function<void(toolkit::TApplication&)>& prepare = {},
               MainFormMaker make_main_form = MakeMainForm<TForm2>);

// For a failure before any application object exists: reports it without one and gives
// ExitFailed.
int FailedStart(std::exception_ptr failure) noexcept;

}  // namespace app
