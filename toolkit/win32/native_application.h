#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/win32/object_window.h"

namespace toolkit {

// The Windows side of the application object: its hidden application window and the message
// loop of the main thread.
class TApplication::Native : public ObjectWindow {
 public:
  // Throws std::runtime_error when the application window cannot be made.
  Native(TApplication& application, int& argc, char** argv);
  ~Native();

  bool HasDesktop() const { return true; }
  // Shows the main form first unless a component asked otherwise (SetShowMainForm).
  int Run(TForm* main_form);
  void Terminate();
  // Handles the messages already waiting for the main thread, then returns. A quit message
  // found there stays for the main loop.
  void ProcessMessages();

  // Whether Run() shows the main form before it enters the main loop; true until a component
  // that keeps the program hidden clears it.
  void SetShowMainForm(bool show) { show_main_form_ = show; }

  // A hook sees every message of the application window before the window's own handling,
  // which follows in any case. `owner` names the hook for UnhookMainWindow().
  using WindowHook =
      std::function<void(unsigned message, std::uintptr_t wparam, std::intptr_t lparam)>;
  void HookMainWindow(const void* owner, WindowHook hook);
  void UnhookMainWindow(const void* owner);

  // Runs `body`, the handling of one message by one of the program's windows, and reports a
  // failure that escapes it. Every window procedure of the program goes through here: a C++
  // exception must never unwind through the system's frames.
  template <class Body>
  void HandleMessage(Body&& body) noexcept {
    try {
      body();
    } catch (...) {
      application_.HandleException(std::current_exception());
    }
  }

  // Owned by the application window, modal to the program's other windows.
  void ShowErrorBox(const std::string& title, const std::string& text);
  // Without an owner window and task-modal.
  void ShowApplicationErrorBox(const std::string& text);

 protected:
  std::intptr_t WindowMessage(unsigned message, std::uintptr_t wparam,
                              std::intptr_t lparam) override;

 private:
  std::intptr_t OwnMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

  TApplication& application_;
  bool show_main_form_ = true;
  std::vector<std::pair<const void*, WindowHook>> hooks_;
};

}  // namespace toolkit
