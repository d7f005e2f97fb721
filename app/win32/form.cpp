#include "app/win32/form.h"

#include <windows.h>

#include <stdexcept>

#include "app/win32/application.h"
#include "os/error_text.h"

namespace app {
namespace {

constexpr DWORD FormStyle =
    WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;

[[noreturn]] void ThrowLastError(const std::string& what) {
  throw std::runtime_error(what + " " + os::ErrorText(os::Error(static_cast<int>(GetLastError()))));
}

}  // namespace

std::intptr_t TForm::WindowProc(HWND window, unsigned message, std::uintptr_t wparam,
                                std::intptr_t lparam) {
  if (message == WM_NCCREATE) {
    auto* created = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
    created->handle_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcA(window, message, wparam, lparam);
  LRESULT result = 0;
  form->Application().HandleMessage([&] { result = form->WndProc(message, wparam, lparam); });
  return result;
}

TForm::TForm(TApplication& owner, FormSettings settings)
    : application_(owner), settings_(std::move(settings)) {}

TForm::~TForm() {
  DestroyHandle();
}

void TForm::HandleNeeded() {
  if (handle_ != nullptr) return;
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &TForm::WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = settings_.class_name.c_str();
  if (RegisterClassExA(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    ThrowLastError("Cannot register the window class " + settings_.class_name + ".");
  }
  RECT bounds{settings_.left, settings_.top, settings_.left + settings_.client_width,
              settings_.top + settings_.client_height};
  AdjustWindowRectEx(&bounds, FormStyle, FALSE, 0);
  // Owned by the application window, and never given WS_VISIBLE: no taskbar button, nothing
  // on the screen.
  const HWND created =
      CreateWindowExA(0, settings_.class_name.c_str(), settings_.caption.c_str(), FormStyle,
                      settings_.left, settings_.top, bounds.right - bounds.left,
                      bounds.bottom - bounds.top, application_.Handle(), nullptr, instance, this);
  if (created == nullptr) {
    handle_ = nullptr;
    ThrowLastError("Cannot create the window " + settings_.caption + ".");
  }
}

void TForm::DestroyHandle() {
  if (handle_ == nullptr) return;
  HWND window = handle_;
  handle_ = nullptr;
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

std::intptr_t TForm::WndProc(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
  if (message == WM_CLOSE) {
    if (application_.MainForm() == this) application_.Terminate();
    return 0;
  }
  return DefWindowProcA(handle_, message, wparam, lparam);
}

}  // namespace app
