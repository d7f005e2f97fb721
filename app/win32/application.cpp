#include "app/win32/application.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "app/failure_report.h"
#include "app/win32/application_title.h"
#include "app/win32/menus.h"
#include "os/error_text.h"
#include "os/executable_path.h"

namespace app {
namespace {

constexpr const char* ApplicationWindowClass = "TApplication";
constexpr const char* ApplicationErrorTitle = "Application Error";
constexpr DWORD ApplicationWindowStyle =
    WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;

LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrA(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams));
  }
  auto* application = reinterpret_cast<TApplication*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // While the window is being made, Handle() is not set yet: the system's defaults do.
  if (application == nullptr || application->Handle() != window) {
    return DefWindowProcA(window, message, wparam, lparam);
  }
  LRESULT result = 0;
  application->HandleMessage([&] { result = application->WndProc(message, wparam, lparam); });
  return result;
}

HWND CreateApplicationWindow(TApplication& application, const std::string& caption) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = ApplicationWindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = ApplicationWindowClass;
  if (RegisterClassExA(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw std::runtime_error("Cannot register the application window class. " +
                             os::ErrorText(os::Error(static_cast<int>(GetLastError()))));
  }
  // Never given WS_VISIBLE and never shown: no taskbar button, nothing on the screen. Placed
  // at the screen's centre with no size, where a box that it owns appears.
  const HWND window =
      CreateWindowExA(0, ApplicationWindowClass, caption.c_str(), ApplicationWindowStyle,
                      GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                      nullptr, nullptr, instance, &application);
  if (window == nullptr) {
    throw std::runtime_error("Cannot create the application window. " +
                             os::ErrorText(os::Error(static_cast<int>(GetLastError()))));
  }
  return window;
}

// While a box shows, the program's other windows take no input; afterwards the window that was
// active and the one with the focus get them back.
class ModalToTaskWindows {
 public:
  ModalToTaskWindows() : active_(GetActiveWindow()), focus_(GetFocus()) {
    EnumThreadWindows(GetCurrentThreadId(), &ModalToTaskWindows::Disable,
                      reinterpret_cast<LPARAM>(this));
  }
  ~ModalToTaskWindows() {
    for (HWND window : disabled_) {
      if (IsWindow(window)) EnableWindow(window, TRUE);
    }
    if (active_ != nullptr && IsWindow(active_)) SetActiveWindow(active_);
    if (focus_ != nullptr && IsWindow(focus_)) SetFocus(focus_);
  }
  ModalToTaskWindows(const ModalToTaskWindows&) = delete;
  ModalToTaskWindows& operator=(const ModalToTaskWindows&) = delete;

 private:
  static BOOL CALLBACK Disable(HWND window, LPARAM self) {
    if (IsWindowVisible(window) && IsWindowEnabled(window)) {
      EnableWindow(window, FALSE);
      reinterpret_cast<ModalToTaskWindows*>(self)->disabled_.push_back(window);
    }
    return TRUE;
  }

  HWND active_;
  HWND focus_;
  std::vector<HWND> disabled_;
};

}  // namespace

// A program whose own path cannot be had gets an empty title; its start fails later anyway, when
// the main window looks for the challenge folder.
TApplication::TApplication()
    : title_(ApplicationTitleFromFileName(os::ExecutablePath().ValueOr({}))) {
  handle_ = CreateApplicationWindow(*this, title_);
}

TApplication::~TApplication() {
  DestroyForms();
  SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
  DestroyWindow(handle_);
}

void TApplication::SetMainFormOnTaskBar(bool on_taskbar) {
  main_form_on_taskbar_ = on_taskbar;
  // From here on the error box takes its title from Title(), not from this caption.
  if (on_taskbar && main_form_ == nullptr) SetWindowTextA(handle_, "");
}

void TApplication::HookMainWindow(const void* owner, WindowHook hook) {
  hooks_.emplace_back(owner, std::move(hook));
}

void TApplication::UnhookMainWindow(const void* owner) {
  std::erase_if(hooks_, [owner](const auto& hook) { return hook.first == owner; });
}

int TApplication::Run() {
  // The notification-area icon clears the flag: then no form is shown, whatever show state
  // the program was started with.
  if (show_main_form_ && main_form_ != nullptr) ShowWindow(main_form_->Handle(), SW_SHOWDEFAULT);
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

void TApplication::ProcessMessages() {
  MSG message{};
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void TApplication::Terminate() {
  PostQuitMessage(0);
}

void TApplication::HandleException(std::exception_ptr failure) noexcept {
  try {
    const FailureReport report = DescribeLoopFailure(failure);
    switch (report.box) {
      case FailureReport::Box::None:
        return;
      case FailureReport::Box::Error:
        ShowErrorBox(report.text);
        return;
      case FailureReport::Box::ApplicationError:
        ShowApplicationErrorBox(report.text);
        return;
    }
  } catch (...) {
    // Out of memory while reporting: nothing sensible is left to show.
  }
}

void TApplication::ShowUnhandledFailure(std::exception_ptr failure) noexcept {
  try {
    ShowApplicationErrorBox(DescribeUnhandledFailure(failure));
  } catch (...) {
    // As above.
  }
}

std::intptr_t TApplication::WndProc(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
  for (const auto& [owner, hook] : hooks_) hook(message, wparam, lparam);
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // Once this returns, the system may end the process at any moment: the teardown happens
      // here, in its usual order, and the program ends as after "Quit".
      if (wparam != 0) {
        DestroyForms();
        std::exit(0);
      }
      return 0;
    case WM_CLOSE:
      Terminate();
      return 0;
    case WM_COMMAND:
      // Menus that this window owns send their items' commands here.
      if (lparam == 0 && HIWORD(wparam) == 0 && TMenuItem::DispatchCommand(LOWORD(wparam))) {
        return 0;
      }
      break;
  }
  return DefWindowProcA(handle_, message, wparam, lparam);
}

void TApplication::ShowErrorBox(const std::string& text) {
  const ModalToTaskWindows modal;
  MessageBoxA(handle_, text.c_str(), title_.c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::DestroyForms() {
  main_form_ = nullptr;
  while (!forms_.empty()) forms_.pop_back();
}

void ShowApplicationErrorBox(const std::string& text) noexcept {
  MessageBoxA(nullptr, text.c_str(), ApplicationErrorTitle, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace app
