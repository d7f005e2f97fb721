#pragma once

#include <cstdint>
#include <string>

struct HWND__;

namespace app {

class TApplication;

// A form's own settings, as its stored description gives them. None of them is ever seen: no
// form of this program is shown.
struct FormSettings {
  std::string class_name;  // the system window's class, one per form class
  std::string caption;
  int left = 0;
  int top = 0;
  int client_width = 0;
  int client_height = 0;
};

// What every form shares: its owner, the application, and a system window of its own that is
// created hidden and never shown. A form holds its components as members of the derived class.
class TForm {
 public:
  TForm(TApplication& owner, FormSettings settings);
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  TApplication& Application() const { return application_; }
  // Null until HandleNeeded().
  HWND__* Handle() const { return handle_; }

  // Creates the (hidden) system window if it does not exist yet. Throws std::runtime_error when
  // the system refuses it.
  void HandleNeeded();

  // The form's messages. The base class ends the program when the main form is asked to close
  // (WM_CLOSE), as closing the main window does everywhere, and leaves the rest to the system.
  virtual std::intptr_t WndProc(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

 protected:
  // A derived form calls this first in its destructor: the system window goes before the
  // components do.
  void DestroyHandle();

 private:
  // The window procedure of every form class.
  static std::intptr_t WindowProc(HWND__* window, unsigned message, std::uintptr_t wparam,
                                  std::intptr_t lparam);

  TApplication& application_;
  FormSettings settings_;
  HWND__* handle_ = nullptr;
};

}  // namespace app
