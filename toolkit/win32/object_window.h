#pragma once

#include <cstdint>
#include <string>

struct HWND__;

namespace toolkit {

// What makes one hidden system window.
struct WindowSettings {
  std::string class_name;
  std::string caption;
  unsigned long style = 0;
  unsigned long extended_style = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  HWND__* owner = nullptr;
  // A form's class also gets the arrow cursor and the dialog background.
  bool form_class = false;
  // Completes "Cannot create ..." when the system refuses the window.
  std::string description;
};

// The base of every object of ours that has a system window: it registers the window's class,
// makes the window, hands each message of it to WindowMessage() from the moment the window
// exists (WM_NCCREATE on), and stops doing so before the window is destroyed, so that no
// message reaches a half-destroyed object.
class ObjectWindow {
 public:
  ObjectWindow(const ObjectWindow&) = delete;
  ObjectWindow& operator=(const ObjectWindow&) = delete;

  // Null until CreateHandle(), and again after DestroyHandle().
  HWND__* Handle() const { return handle_; }

 protected:
  ObjectWindow() = default;
  // A derived class calls DestroyHandle() in its own destructor; this one only checks.
  ~ObjectWindow();

  // Registers the class (once per process) and makes the window. Throws std::runtime_error
  // with the system's reason when it refuses either.
  void CreateHandle(const WindowSettings& wanted);
  void DestroyHandle();

  // One message of the window. Runs on the main thread; must not let a failure escape into the
  // system's frames (see TApplication::Native::HandleMessage).
  virtual std::intptr_t WindowMessage(unsigned message, std::uintptr_t wparam,
                                      std::intptr_t lparam) = 0;
  // The system's own handling of a message.
  std::intptr_t DefaultMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

 private:
  static std::intptr_t Procedure(HWND__* window, unsigned message, std::uintptr_t wparam,
                                 std::intptr_t lparam);

  HWND__* handle_ = nullptr;
};

// Throws std::runtime_error: `what`, then the system's text for the calling thread's last error.
[[noreturn]] void ThrowLastError(const std::string& what);

}  // namespace toolkit
