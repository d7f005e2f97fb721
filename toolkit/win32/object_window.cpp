#include "toolkit/win32/object_window.h"

#include <windows.h>

#include <cassert>
#include <stdexcept>

#include "os/error_text.h"

namespace toolkit {
namespace {

void RegisterWindowClass(const WindowSettings& wanted, WNDPROC procedure) {
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = wanted.class_name.c_str();
  if (wanted.form_class) {
    window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  }
  if (RegisterClassExA(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    ThrowLastError("Cannot register the window class " + wanted.class_name + ".");
  }
}

}  // namespace

void ThrowLastError(const std::string& what) {
  throw std::runtime_error(what + " " + os::ErrorText(os::Error(static_cast<int>(GetLastError()))));
}

ObjectWindow::~ObjectWindow() {
  assert(handle_ == nullptr && "the derived class destroys its window");
}

void ObjectWindow::CreateHandle(const WindowSettings& wanted) {
  if (handle_ != nullptr) return;
  RegisterWindowClass(wanted, &ObjectWindow::Procedure);
  // Never given WS_VISIBLE: nothing on the screen, no taskbar button.
  const HWND created =
      CreateWindowExA(wanted.extended_style, wanted.class_name.c_str(), wanted.caption.c_str(),
                      wanted.style, wanted.left, wanted.top, wanted.width, wanted.height,
                      wanted.owner, nullptr, GetModuleHandleA(nullptr), this);
  if (created == nullptr) {
    handle_ = nullptr;
    ThrowLastError("Cannot create " + wanted.description + ".");
  }
}

void ObjectWindow::DestroyHandle() {
  if (handle_ == nullptr) return;
  const HWND window = handle_;
  handle_ = nullptr;
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

std::intptr_t ObjectWindow::DefaultMessage(unsigned message, std::uintptr_t wparam,
                                           std::intptr_t lparam) {
  return DefWindowProcA(handle_, message, wparam, lparam);
}

LRESULT CALLBACK ObjectWindow::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* created =
        static_cast<ObjectWindow*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
    created->handle_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* owner = reinterpret_cast<ObjectWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (owner == nullptr) return DefWindowProcA(window, message, wparam, lparam);
  return owner->WindowMessage(message, wparam, lparam);
}

}  // namespace toolkit
