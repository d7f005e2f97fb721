#include "toolkit/win32/native_form.h"

#include <windows.h>

#include "toolkit/application.h"
#include "toolkit/win32/native_application.h"

namespace toolkit {
namespace {

constexpr DWORD FormStyle =
    WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;

// The stored client size, grown by the frame that the form's style gives it.
WindowSpec FormWindowSpec(const FormSettings& settings, HWND owner) {
  RECT bounds{settings.left, settings.top, settings.left + settings.client_width,
              settings.top + settings.client_height};
  AdjustWindowRectEx(&bounds, FormStyle, FALSE, 0);
  WindowSpec spec;
  spec.class_name = settings.class_name;
  spec.caption = settings.caption;
  spec.style = FormStyle;
  spec.left = settings.left;
  spec.top = settings.top;
  spec.width = bounds.right - bounds.left;
  spec.height = bounds.bottom - bounds.top;
  spec.owner = owner;
  spec.form_class = true;
  spec.description = "the window " + settings.caption;
  return spec;
}

}  // namespace

TForm::TForm(TApplication& owner, FormSettings settings)
    : application_(owner),
      settings_(std::move(settings)),
      native_(std::make_unique<Native>(*this)) {}

TForm::~TForm() {
  DestroyHandle();
}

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
  CreateHandle(FormWindowSpec(form_.Settings(), form_.Application().native().Handle()));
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
