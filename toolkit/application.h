#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/failure_policy.h"
#include "toolkit/form.h"

namespace toolkit {

// The application object: one per process, made on the main thread before anything else. It
// owns the program's forms, runs the main loop on the main thread, and reports every failure
// that escapes the handling of an event there, as its failure policy says.
//
// Linux (Qt): without a desktop (Qt fell back to its offscreen platform) no box is ever shown:
// its text goes to standard error and the program goes on as if OK had been pressed.
// Windows: a hidden top-level application window (class TApplication, never shown, so never on
// the taskbar) consents when the session ends and then ends the program itself; WM_CLOSE sent to
// it asks the program to end as Terminate() does, which is how another program asks it to end
// politely.
class TApplication {
 public:
  // `argc` and `argv` are the program's, for the toolkits that read them (Qt). The title comes
  // from the program file's name. Throws std::runtime_error when the system gives no
  // application.
  TApplication(int& argc, char** argv, FailurePolicy failure_policy);
  // Destroys the forms, last-created first, while the system's side is still fully alive.
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Derived once from the program file's name (see ApplicationTitleFromFileName); the error
  // box's title. Empty when the program's own path cannot be had.
  const std::string& Title() const { return title_; }
  // Whether boxes can be shown to anyone; false only for Qt's offscreen platform.
  bool HasDesktop() const;

  // Builds a form owned by the application, from the application and `arguments`; the first one
  // becomes the main form, once its system window (where the system has one) exists. A failure
  // while building it leaves nothing of the form behind and passes on unchanged.
  template <class Form, class... Arguments>
  Form& CreateForm(Arguments&&... arguments) {
    auto form = std::make_unique<Form>(*this, std::forward<Arguments>(arguments)...);
    Form& created = *form;
    if (main_form_ == nullptr) form->HandleNeeded();
    forms_.push_back(std::move(form));
    if (main_form_ == nullptr) main_form_ = &created;
    return created;
  }
  TForm* MainForm() const { return main_form_; }

  // Runs the main loop on the main thread until Terminate(); returns 0.
  int Run();
  // Asks the main loop to end and returns at once; nothing can veto it. Works before Run() too,
  // and from inside a box's own loop. Call it on the main thread.
  void Terminate();

  // Reports a failure that escaped one event: silently, in the error box, or in the
  // "Application Error" box, as the failure policy describes it. The program goes on.
  void HandleException(std::exception_ptr failure) noexcept;
  // The "Application Error" box for a failure that ends the program; returns once it is closed.
  // Its text also goes to standard error where the program has one.
  void ShowUnhandledFailure(std::exception_ptr failure) noexcept;

  // The system's side of the application: toolkit/<system>/native_application.h.
  class Native;
  Native& native() const { return *native_; }

 private:
  void DestroyForms();

  FailurePolicy failure_policy_;
  std::string title_;
  std::unique_ptr<Native> native_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* main_form_ = nullptr;
};

// The "Application Error" report of a failure that happened before any application object
// existed: a box without an owner on Windows, standard error on Linux (no toolkit is up to show
// a box).
void ReportFailureWithoutApplication(const std::string& text) noexcept;

}  // namespace toolkit
