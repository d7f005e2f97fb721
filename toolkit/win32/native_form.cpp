#include "toolkit/win32/native_form.h"

#include <windows.h>

#include "toolkit/application.h"
#include "toolkit/win32/native_application.h"

namespace toolkit {
namespace {

constexpr DWORD FormStyle =
    WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;

// The stored client size, grown by the frame that the form's style gives it.
WindowSettings FormWindowSettings(const FormSettings& form, HWND owner) {
  RECT bounds{form.left, form.top, form.left + form.client_width, form.top + form.client_height};
  AdjustWindowRectEx(&bounds, FormStyle, FALSE, 0);
  WindowSettings wanted;
  wanted.class_name = form.class_name;
  wanted.caption = form.caption;
  wanted.style = FormStyle;
  wanted.left = form.left;
  wanted.top = form.top;
  wanted.width = bounds.right - bounds.left;
  wanted.height = bounds.bottom - bounds.top;
  wanted.owner = owner;
  wanted.form_class = true;
  wanted.description = "the window " + form.caption;
  return wanted;
}

}  // namespace

TForm::TForm(TApplication& owner, FormSettings settings)
    : application_(owner),
      settings_(std::move(settings)),
      native_(std::make_unique<Native>(*this)) {}

// The system window goes with the Native, if the derived form has not destroyed it already.
TForm::~TForm() = default;

void TForm::HandleNeeded() {
  native_->HandleNeeded();
}

void TForm::DestroyHandle() {
  native_->DestroyHandle();
}

TForm::Native::~Native() {
  DestroyHandle();
}

void TForm::Native::HandleNeeded() {
  CreateHandle(FormWindowSettings(form_.Settings(), form_.Application().native().Handle()));
}

std::intptr_t TForm::Native::WindowMessage(unsigned message, std::uintptr_t wparam,
                                           std::intptr_t lparam) {
  LRESULT result = 0;
  TApplication& application = form_.Application();
  application.native().HandleMessage([&] {
    if (message == WM_CLOSE) {
      if (application.MainForm() == &form_) application.Terminate();
      return;
    }
    result = DefaultMessage(message, wparam, lparam);
  });
  return result;
}

}  // namespace toolkit
