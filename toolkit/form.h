#pragma once

#include <memory>
#include <string>

namespace toolkit {

class TApplication;

// A form's own settings, as its stored description gives them. None of them is ever seen: no
// form of this program is shown.
struct FormSettings {
  std::string class_name;  // the system window's class, one per form class (Windows)
  std::string caption;     // the window's caption, or the object's name (Qt)
  int left = 0;
  int top = 0;
  int client_width = 0;
  int client_height = 0;
};

// What every form shares: its owner, the application, and a system side of its own (on Windows
// a window that is created hidden and never shown; on Linux a plain object that its components
// hang from). A form holds its components as members of the derived class.
class TForm {
 public:
  TForm(TApplication& owner, FormSettings settings);
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  TApplication& Application() const { return application_; }
  const FormSettings& Settings() const { return settings_; }

  // Creates the hidden system window where the system gives a form one and it does not exist
  // yet. Throws std::runtime_error when the system refuses it. When the main form is asked to
  // close, the program ends, as closing the main window does everywhere.
  void HandleNeeded();

  // The system's side of the form: toolkit/<system>/native_form.h.
  class Native;
  Native& native() const { return *native_; }

 protected:
  // A derived form calls this first in its destructor: the system window goes before the
  // components do.
  void DestroyHandle();

 private:
  TApplication& application_;
  FormSettings settings_;
  std::unique_ptr<Native> native_;
};

}  // namespace toolkit
