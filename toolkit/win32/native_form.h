#pragma once

#include <cstdint>

#include "toolkit/form.h"
#include "toolkit/win32/object_window.h"

namespace toolkit {

// The Windows side of a form: a system window of the form's own class, owned by the application
// window and never shown.
class TForm::Native : public ObjectWindow {
 public:
  explicit Native(TForm& form) : form_(form) {}
  ~Native();

  // Makes the window if it does not exist yet; throws std::runtime_error when the system
  // refuses it.
  void HandleNeeded();
  using ObjectWindow::DestroyHandle;

 protected:
  // The main form asked to close (WM_CLOSE) ends the program; the rest is the system's.
  std::intptr_t WindowMessage(unsigned message, std::uintptr_t wparam,
                              std::intptr_t lparam) override;

 private:
  TForm& form_;
};

}  // namespace toolkit
