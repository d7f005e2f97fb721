#include "toolkit/win32/native_application.h"

#include <windows.h>

#include <cstdlib>

#include "toolkit/win32/native_form.h"
#include "toolkit/win32/native_menu_item.h"

namespace toolkit {
namespace {

constexpr DWORD ApplicationWindowStyle =
    WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;

// Placed at the screen's centre with no size, where a box that it owns appears. Its caption is
// empty: no taskbar button ever shows it, and the boxes take their title from Title().
WindowSettings ApplicationWindowSettings() {
  WindowSettings wanted;
  wanted.class_name = "TApplication";
  wanted.style = ApplicationWindowStyle;
  wanted.left = GetSystemMetrics(SM_CXSCREEN) / 2;
  wanted.top = GetSystemMetrics(SM_CYSCREEN) / 2;
  wanted.description = "the application window";
  return wanted;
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

// Windows hands a GUI program no arguments worth reading here.
TApplication::Native::Native(TApplication& application, int& /*argc*/, char** /*argv*/)
    : application_(application) {
  CreateHandle(ApplicationWindowSettings());
}

TApplication::Native::~Native() {
  DestroyHandle();
}

int TApplication::Native::Run(TForm* main_form) {
  // The notification-area icon clears the flag: then no form is shown, whatever show state
  // the program was started with.
  if (show_main_form_ && main_form != nullptr) {
    ShowWindow(main_form->native().Handle(), SW_SHOWDEFAULT);
  }
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

void TApplication::Native::Terminate() {
  PostQuitMessage(0);
}

void TApplication::Native::ProcessMessages() {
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

void TApplication::Native::HookMainWindow(const void* owner, WindowHook hook) {
  hooks_.emplace_back(owner, std::move(hook));
}

void TApplication::Native::UnhookMainWindow(const void* owner) {
  std::erase_if(hooks_, [owner](const auto& hook) { return hook.first == owner; });
}

void TApplication::Native::ShowErrorBox(const std::string& title, const std::string& text) {
  const ModalToTaskWindows modal;
  MessageBoxA(Handle(), text.c_str(), title.c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::Native::ShowApplicationErrorBox(const std::string& text) {
  ReportFailureWithoutApplication(text);
}

std::intptr_t TApplication::Native::WindowMessage(unsigned message, std::uintptr_t wparam,
                                                  std::intptr_t lparam) {
  LRESULT result = 0;
  HandleMessage([&] { result = OwnMessage(message, wparam, lparam); });
  return result;
}

std::intptr_t TApplication::Native::OwnMessage(unsigned message, std::uintptr_t wparam,
                                               std::intptr_t lparam) {
  for (const auto& [owner, hook] : hooks_) hook(message, wparam, lparam);
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // Once this returns, the system may end the process at any moment: the teardown happens
      // here, in its usual order, and the program ends as after "Quit".
      if (wparam != 0) {
        application_.DestroyForms();
        std::exit(0);
      }
      return 0;
    case WM_CLOSE:
      Terminate();
      return 0;
    case WM_COMMAND:
      // Menus that this window owns send their items' commands here.
      if (lparam == 0 && HIWORD(wparam) == 0 &&
          TMenuItem::Native::DispatchCommand(LOWORD(wparam))) {
        return 0;
      }
      break;
  }
  return DefaultMessage(message, wparam, lparam);
}

void ReportFailureWithoutApplication(const std::string& text) noexcept {
  MessageBoxA(nullptr, text.c_str(), ApplicationErrorTitle, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace toolkit
