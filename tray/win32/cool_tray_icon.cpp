#include "tray/win32/cool_tray_icon.h"

#include <windows.h>
// Needs the types of windows.h.
#include <shellapi.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "app/win32/application.h"
#include "app/win32/form.h"
#include "app/win32/menus.h"
#include "os/error_text.h"

namespace tray {
namespace {

constexpr const char* IconWindowClass = "TCoolTrayIconWindow";
constexpr UINT IconId = 1;
constexpr UINT IconCallbackMessage = WM_USER + 1;

[[noreturn]] void ThrowLastError(const std::string& what) {
  throw std::runtime_error(what + " " + os::ErrorText(os::Error(static_cast<int>(GetLastError()))));
}

void RegisterIconWindowClass(WNDPROC window_proc) {
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = IconWindowClass;
  if (RegisterClassExA(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    ThrowLastError(std::string("Cannot register the window class ") + IconWindowClass + ".");
  }
}

}  // namespace

std::intptr_t TCoolTrayIcon::WindowProc(HWND window, unsigned message, std::uintptr_t wparam,
                                        std::intptr_t lparam) {
  if (message == WM_NCCREATE) {
    auto* created =
        static_cast<TCoolTrayIcon*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
    created->window_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* icon = reinterpret_cast<TCoolTrayIcon*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (icon == nullptr) return DefWindowProcA(window, message, wparam, lparam);
  LRESULT result = 0;
  icon->owner_.Application().HandleMessage(
      [&] { result = icon->WndProc(message, wparam, lparam); });
  return result;
}

TCoolTrayIcon::TCoolTrayIcon(app::TForm& owner)
    : owner_(owner), taskbar_created_(RegisterWindowMessageA("TaskbarCreated")) {
  RegisterIconWindowClass(&TCoolTrayIcon::WindowProc);
  // Top-level, so that it can be made the foreground window while the menu is open; never
  // shown, so never on the screen or the taskbar.
  if (CreateWindowExA(WS_EX_TOOLWINDOW, IconWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                      GetModuleHandleA(nullptr), this) == nullptr) {
    ThrowLastError("Cannot create the notification-area icon's window.");
  }
  owner_.Application().HookMainWindow(this, [this](unsigned message, std::uintptr_t,
                                                   std::intptr_t) { ApplicationMessage(message); });
}

TCoolTrayIcon::~TCoolTrayIcon() {
  NotifyShell(NIM_DELETE);
  SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  owner_.Application().UnhookMainWindow(this);
}

void TCoolTrayIcon::SetIcon(IconHandle icon) {
  icon_ = std::move(icon);
  if (placed_) {
    NotifyShell(NIM_MODIFY);
  } else {
    Place();
  }
}

void TCoolTrayIcon::Loaded() {
  app::TApplication& application = owner_.Application();
  application.SetShowMainForm(false);
  ShowWindow(application.Handle(), SW_HIDE);
  Place();
}

void TCoolTrayIcon::Place() {
  if (!placed_) placed_ = NotifyShell(NIM_ADD);
}

bool TCoolTrayIcon::NotifyShell(unsigned long action) const {
  if (!icon_) return false;
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = IconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = IconCallbackMessage;
  data.hIcon = icon_.get();
  data.szTip[0] = '\0';  // no tooltip
  return Shell_NotifyIconA(action, &data) != FALSE;
}

// A new notification area knows nothing of the icons of the one before it.
void TCoolTrayIcon::ApplicationMessage(unsigned message) {
  if (message == taskbar_created_ && taskbar_created_ != 0) placed_ = NotifyShell(NIM_ADD);
}

std::intptr_t TCoolTrayIcon::WndProc(unsigned message, std::uintptr_t wparam,
                                     std::intptr_t lparam) {
  switch (message) {
    case IconCallbackMessage:
      // The icon reports its mouse actions as the mouse message itself; only the right
      // button's press does something.
      if (wparam == IconId && static_cast<UINT>(lparam) == WM_RBUTTONDOWN) PopupAtCursor();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
  }
  return DefWindowProcA(window_, message, wparam, lparam);
}

void TCoolTrayIcon::PopupAtCursor() {
  POINT pointer{};
  if (popping_up_ || menu_ == nullptr || !menu_->AutoPopup() || !GetCursorPos(&pointer)) return;
  // A second press while the messages below are handled must not open a second menu.
  popping_up_ = true;
  app::TApplication& application = owner_.Application();
  application.ProcessMessages();
  // With a window of ours in the foreground the menu closes when the user clicks elsewhere.
  SetForegroundWindow(window_);
  SetForegroundWindow(owner_.Handle());
  // The application window hands the chosen command to its item.
  menu_->Popup(pointer.x, pointer.y, application.Handle());
  // Lets the next press open the menu again at once.
  PostMessageA(owner_.Handle(), WM_NULL, 0, 0);
  popping_up_ = false;
}

}  // namespace tray
