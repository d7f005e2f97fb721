#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/win32/form.h"

struct HWND__;

namespace app {

// The application object: one per process, made on the main thread before anything else. It
// owns the program's forms and a hidden top-level application window (never shown, so never on
// the taskbar), runs the main loop on the main thread, and reports every failure that escapes
// the handling of a message there.
//
// The application window consents when the session ends (log-off, shutdown) and then ends the
// program itself; WM_CLOSE sent to it asks the program to end as Terminate() does, which is how
// another program asks it to end politely.
class TApplication {
 public:
  // The title comes from the program file's name. Throws std::runtime_error when the
  // application window cannot be made.
  TApplication();
  // Destroys the forms, last-created first, then the application window.
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Derived once from the program file's name; the error box's title.
  const std::string& Title() const { return title_; }
  HWND__* Handle() const { return handle_; }

  // Nothing to do: no initialisation hook is registered.
  void Initialize() {}
  // Only the first form would get a taskbar button; as none exists yet, the one effect now is
  // that the application window's caption becomes empty.
  void SetMainFormOnTaskBar(bool on_taskbar);
  bool MainFormOnTaskBar() const { return main_form_on_taskbar_; }

  // Builds a form owned by the application; the first one becomes the main form, once its
  // (hidden) system window exists. A failure while building it leaves nothing of the form
  // behind and passes on unchanged.
  template <class Form>
  Form& CreateForm() {
    auto form = std::make_unique<Form>(*this);
    Form& created = *form;
    if (main_form_ == nullptr) form->HandleNeeded();
    forms_.push_back(std::move(form));
    if (main_form_ == nullptr) main_form_ = &created;
    return created;
  }
  TForm* MainForm() const { return main_form_; }

  // Whether Run() shows the main form before it enters the main loop; true until a component
  // that keeps the program hidden clears it.
  void SetShowMainForm(bool show) { show_main_form_ = show; }
  bool ShowMainForm() const { return show_main_form_; }

  // A hook sees every message of the application window before the window's own handling,
  // which follows in any case. `owner` names the hook for UnhookMainWindow().
  using WindowHook =
      std::function<void(unsigned message, std::uintptr_t wparam, std::intptr_t lparam)>;
  void HookMainWindow(const void* owner, WindowHook hook);
  void UnhookMainWindow(const void* owner);

  // Runs the main loop on the main thread until the quit message; returns 0.
  int Run();
  // Handles the messages already waiting for the main thread, then returns. A quit message
  // found there stays for the main loop.
  void ProcessMessages();
  // Asks the main loop to end by posting the quit message, and returns at once; nothing can
  // veto it. Works before Run() too. Call it on the main thread.
  void Terminate();

  // Runs `body`, the handling of one message by one of the program's windows, and reports a
  // failure that escapes it (see HandleException). Every window procedure of the program goes
  // through here: a C++ exception must never unwind through the system's frames.
  template <class Body>
  void HandleMessage(Body&& body) noexcept {
    try {
      body();
    } catch (...) {
      HandleException(std::current_exception());
    }
  }

  // Reports a failure that escaped one message: silently, in the error box, or in the
  // "Application Error" box (see DescribeLoopFailure). The program goes on.
  void HandleException(std::exception_ptr failure) noexcept;
  // The "Application Error" box for a failure that ends the program; returns once it is closed.
  void ShowUnhandledFailure(std::exception_ptr failure) noexcept;

  // The application window's own messages.
  std::intptr_t WndProc(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

 private:
  void ShowErrorBox(const std::string& text);
  void DestroyForms();

  std::string title_;
  HWND__* handle_ = nullptr;
  bool main_form_on_taskbar_ = false;
  bool show_main_form_ = true;
  std::vector<std::pair<const void*, WindowHook>> hooks_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* main_form_ = nullptr;
};

// The "Application Error" box, with no owner window: for failures that end the program, also
// before an application object exists.
void ShowApplicationErrorBox(const std::string& text) noexcept;

}  // namespace app
