#include "tray/win32/native_tray_icon.h"

#include <windows.h>
// Needs the types of windows.h.
#include <shellapi.h>

#include <utility>

#include "toolkit/application.h"
#include "toolkit/win32/native_application.h"
#include "toolkit/win32/native_form.h"
#include "toolkit/win32/native_popup_menu.h"
#include "tray/win32/native_icon.h"

namespace tray {
namespace {

constexpr UINT IconId = 1;
constexpr UINT IconCallbackMessage = WM_USER + 1;

// Top-level, so that it can be made the foreground window while the menu is open; never shown,
// so never on the screen or the taskbar.
toolkit::WindowSettings IconWindowSettings() {
  toolkit::WindowSettings wanted;
  wanted.class_name = "TCoolTrayIconWindow";
  wanted.style = WS_POPUP;
  wanted.extended_style = WS_EX_TOOLWINDOW;
  wanted.description = "the notification-area icon's window";
  return wanted;
}

}  // namespace

TCoolTrayIcon::Native::Native(toolkit::TForm& owner)
    : owner_(owner), taskbar_created_(RegisterWindowMessageA("TaskbarCreated")) {
  CreateHandle(IconWindowSettings());
  icon_size_ = SmallIconSize(Handle());
  owner_.Application().native().HookMainWindow(
      this,
      [this](unsigned message, std::uintptr_t, std::intptr_t) { ApplicationMessage(message); });
}

TCoolTrayIcon::Native::~Native() {
  NotifyShell(NIM_DELETE);
  DestroyHandle();
  owner_.Application().native().UnhookMainWindow(this);
}

void TCoolTrayIcon::Native::SetIcon(TIcon icon) {
  icon_ = std::move(icon);
  if (placed_) {
    NotifyShell(NIM_MODIFY);
  } else {
    Place();
  }
}

void TCoolTrayIcon::Native::Loaded() {
  toolkit::TApplication::Native& application = owner_.Application().native();
  application.SetShowMainForm(false);
  ShowWindow(application.Handle(), SW_HIDE);
  Place();
}

void TCoolTrayIcon::Native::Place() {
  if (!placed_) placed_ = NotifyShell(NIM_ADD);
}

// The notification area scales whatever picture it is handed to its small-icon size; handed the
// picture drawn for that size, it shows that one. A picture that cannot be loaded at a new size
// leaves the size, and the picture shown, as they are.
bool TCoolTrayIcon::Native::TakeSmallIconSize() {
  const IconSize wanted = SmallIconSize(Handle());
  if (wanted == icon_size_ || (!icon_.Empty() && !icon_.native().Handle(wanted))) return false;
  icon_size_ = wanted;
  return true;
}

bool TCoolTrayIcon::Native::NotifyShell(unsigned long action) const {
  if (icon_.Empty()) return false;
  const os::Result<HICON> picture = icon_.native().Handle(icon_size_);
  if (!picture) return false;
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = Handle();
  data.uID = IconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = IconCallbackMessage;
  data.hIcon = *picture;
  data.szTip[0] = '\0';  // no tooltip
  return Shell_NotifyIconA(action, &data) != FALSE;
}

// A new notification area knows nothing of the icons of the one before it, and may come with a
// new scale.
void TCoolTrayIcon::Native::ApplicationMessage(unsigned message) {
  if (message != taskbar_created_ || taskbar_created_ == 0) return;
  TakeSmallIconSize();
  placed_ = NotifyShell(NIM_ADD);
}

std::intptr_t TCoolTrayIcon::Native::WindowMessage(unsigned message, std::uintptr_t wparam,
                                                   std::intptr_t lparam) {
  LRESULT result = 0;
  owner_.Application().native().HandleMessage(
      [&] { result = IconWindowMessage(message, wparam, lparam); });
  return result;
}

std::intptr_t TCoolTrayIcon::Native::IconWindowMessage(unsigned message, std::uintptr_t wparam,
                                                       std::intptr_t lparam) {
  switch (message) {
    case IconCallbackMessage:
      // The icon reports its mouse actions as the mouse message itself; only the right
      // button's press does something.
      if (wparam == IconId && static_cast<UINT>(lparam) == WM_RBUTTONDOWN) PopupAtCursor();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    // A display's scale can change while the program runs. WM_DPICHANGED may never reach a
    // window that is never shown; WM_SETTINGCHANGE and WM_DISPLAYCHANGE go to every top-level
    // window. Each is cheap: the picture is loaded again only when the size differs.
    case WM_DPICHANGED:
    case WM_SETTINGCHANGE:
    case WM_DISPLAYCHANGE:
      if (TakeSmallIconSize() && placed_) NotifyShell(NIM_MODIFY);
      break;
  }
  return DefaultMessage(message, wparam, lparam);
}

void TCoolTrayIcon::Native::PopupAtCursor() {
  POINT pointer{};
  if (popping_up_ || menu_ == nullptr || !GetCursorPos(&pointer)) return;
  // A second press while the messages below are handled must not open a second menu.
  popping_up_ = true;
  toolkit::TApplication::Native& application = owner_.Application().native();
  application.ProcessMessages();
  // With a window of ours in the foreground the menu closes when the user clicks elsewhere.
  SetForegroundWindow(Handle());
  SetForegroundWindow(owner_.native().Handle());
  // The application window hands the chosen command to its item.
  menu_->native().Popup(pointer.x, pointer.y, application.Handle());
  // Lets the next press open the menu again at once.
  PostMessageA(owner_.native().Handle(), WM_NULL, 0, 0);
  popping_up_ = false;
}

}  // namespace tray
