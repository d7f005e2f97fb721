// A small Windows console program that the Wine tests run beside challenge-tray.exe, in the same
// prefix, to see and do what only a Windows program can: the system's error texts, the message
// boxes and windows of another process, messages to them, and files held open with share modes.
//
//   wine_probe error-text <code>
//       the system's text for the error code, as the program words it (trailing blanks, line
//       breaks and periods removed)
//   wine_probe box <title>
//       the message box with this title: "owner: none|some", "buttons: <ids of the visible
//       buttons>", "icon: some|none", "others disabled: yes|no" (the other top-level
//       windows of its thread), a line "--", then its text exactly
//   wine_probe window <class>
//       the top-level window of this class: "visible: yes|no", "caption: <text>", "owner: <class
//       of the owner or none>", "client: <width>x<height>"
//   wine_probe post <class> close|command <number>
//       posts WM_CLOSE or WM_COMMAND(<number>) to the top-level window of this class
//   wine_probe end-session <class>
//       sends WM_QUERYENDSESSION, prints "query: <answer>", then WM_ENDSESSION(TRUE)
//   wine_probe menu
//       the open popup menu: "menu: <left> <top> <width> <height>" on the screen (its items are
//       out of reach: under Wine a menu's contents belong to its own process)
//   wine_probe forget-icon <class> <id>
//       removes the notification-area icon of the top-level window of this class with this
//       identifier, as a notification area made anew knows nothing of it; exit code 1 when the
//       notification area holds no such icon (anymore)
//   wine_probe small-icon
//       the system's small-icon size and the screen's DPI, as "<width>x<height> at <dpi> dpi"
//   wine_probe taskbar-created
//       sends the registered message "TaskbarCreated" to every top-level window, as the desktop
//       shell does when it has made the notification area anew
//   wine_probe hold <path> read|write <stop file>
//       opens the file as a reader (shared with readers) or a writer (letting readers in),
//       prints "holding" (or "failed <code>"), and closes it once the stop file exists (two
//       minutes at most)
//
// Exit code 0 when it did what was asked, 2 when the window was not found, 1 on other failures.

#include <windows.h>
// Needs the types of windows.h.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int NotFound = 2;
constexpr int Failed = 1;
constexpr UINT ReplyLimitMs = 5000;
constexpr int MessageBoxTextId = 0xFFFF;

void Write(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

std::string ClassOf(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string TextOf(HWND window) {
  std::vector<char> text(4096);
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, ReplyLimitMs, &length)) {
    return {};
  }
  return std::string(text.data(), length);
}

int ErrorText(const char* code_text) {
  const DWORD code = std::strtoul(code_text, nullptr, 10);
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text(buffer != nullptr ? buffer : "", length);
  LocalFree(buffer);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) {
    text.pop_back();
  }
  Write(text);
  return length != 0 ? 0 : Failed;
}

struct ThreadWindows {
  HWND except;
  int enabled = 0;
  int disabled = 0;
};

BOOL CALLBACK CountEnabled(HWND window, LPARAM data) {
  auto* windows = reinterpret_cast<ThreadWindows*>(data);
  if (window == windows->except) return TRUE;
  ++(IsWindowEnabled(window) ? windows->enabled : windows->disabled);
  return TRUE;
}

int Box(const char* title) {
  const HWND box = FindWindowA("#32770", title);
  if (box == nullptr) return NotFound;
  std::string report = "owner: ";
  report += GetWindow(box, GW_OWNER) != nullptr ? "some\n" : "none\n";
  report += "buttons:";
  for (int id = IDOK; id <= IDCONTINUE; ++id) {
    const HWND button = GetDlgItem(box, id);
    if (button != nullptr && IsWindowVisible(button)) report += " " + std::to_string(id);
  }
  report += "\nicon: ";
  HWND icon_control = nullptr;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_ICON) == SS_ICON) {
      icon_control = child;
    }
  }
  DWORD_PTR icon = 0;
  if (icon_control != nullptr) {
    SendMessageTimeoutA(icon_control, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, ReplyLimitMs, &icon);
  }
  // Icon handles name nothing outside their process under Wine: which icon it is shows on a
  // screenshot only.
  report += icon != 0 ? "some\n" : "none\n";
  ThreadWindows windows{box};
  EnumThreadWindows(GetWindowThreadProcessId(box, nullptr), CountEnabled,
                    reinterpret_cast<LPARAM>(&windows));
  report += "others disabled: ";
  report += windows.disabled > 0 && windows.enabled == 0 ? "yes\n" : "no\n";
  report += "--\n";
  report += TextOf(GetDlgItem(box, MessageBoxTextId));
  Write(report);
  return 0;
}

int Window(const char* class_name) {
  const HWND window = FindWindowA(class_name, nullptr);
  if (window == nullptr) return NotFound;
  const HWND owner = GetWindow(window, GW_OWNER);
  RECT client{};
  GetClientRect(window, &client);
  Write(std::string("visible: ") + (IsWindowVisible(window) ? "yes" : "no") + "\n" +
        "caption: " + TextOf(window) + "\n" + "owner: " + (owner ? ClassOf(owner) : "none") + "\n" +
        "client: " + std::to_string(client.right - client.left) + "x" +
        std::to_string(client.bottom - client.top) + "\n");
  return 0;
}

int Post(const char* class_name, const std::string& what, const char* number) {
  const HWND window = FindWindowA(class_name, nullptr);
  if (window == nullptr) return NotFound;
  BOOL posted = FALSE;
  if (what == "close") posted = PostMessageA(window, WM_CLOSE, 0, 0);
  if (what == "command" && number != nullptr) {
    posted = PostMessageA(window, WM_COMMAND, std::strtoul(number, nullptr, 10), 0);
  }
  return posted ? 0 : Failed;
}

int EndSession(const char* class_name) {
  const HWND window = FindWindowA(class_name, nullptr);
  if (window == nullptr) return NotFound;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                           ReplyLimitMs, &answer)) {
    Write("query: no reply\n");
    return Failed;
  }
  Write("query: " + std::to_string(answer) + "\n");
  if (answer == 0) return Failed;
  // The program may end before it replies: no reply is no failure here.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                      ReplyLimitMs, &ignored);
  return 0;
}

int Menu() {
  const HWND window = FindWindowA("#32768", nullptr);
  if (window == nullptr || !IsWindowVisible(window)) return NotFound;
  RECT place{};
  GetWindowRect(window, &place);
  Write("menu: " + std::to_string(place.left) + " " + std::to_string(place.top) + " " +
        std::to_string(place.right - place.left) + " " + std::to_string(place.bottom - place.top) +
        "\n");
  return 0;
}

int ForgetIcon(const char* class_name, const char* id) {
  const HWND window = FindWindowA(class_name, nullptr);
  if (window == nullptr) return NotFound;
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = std::strtoul(id, nullptr, 10);
  return Shell_NotifyIconA(NIM_DELETE, &data) ? 0 : Failed;
}

int SmallIcon() {
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  Write(std::to_string(GetSystemMetrics(SM_CXSMICON)) + "x" +
        std::to_string(GetSystemMetrics(SM_CYSMICON)) + " at " + std::to_string(dpi) + " dpi");
  return 0;
}

int TaskbarCreated() {
  const UINT message = RegisterWindowMessageA("TaskbarCreated");
  if (message == 0) return Failed;
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutA(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG, ReplyLimitMs,
                             &ignored)
             ? 0
             : Failed;
}

int Hold(const char* path, const std::string& how, const char* stop_file) {
  const bool writer = how == "write";
  const HANDLE file = CreateFileA(path, writer ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Write("failed " + std::to_string(GetLastError()) + "\n");
    return Failed;
  }
  Write("holding\n");
  for (int waited_ms = 0; waited_ms < 120000; waited_ms += 50) {
    if (GetFileAttributesA(stop_file) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(50);
  }
  CloseHandle(file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "error-text" && argc == 3) return ErrorText(argv[2]);
  if (command == "box" && argc == 3) return Box(argv[2]);
  if (command == "window" && argc == 3) return Window(argv[2]);
  if (command == "post" && (argc == 4 || argc == 5)) {
    return Post(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  }
  if (command == "end-session" && argc == 3) return EndSession(argv[2]);
  if (command == "menu" && argc == 2) return Menu();
  if (command == "forget-icon" && argc == 4) return ForgetIcon(argv[2], argv[3]);
  if (command == "small-icon" && argc == 2) return SmallIcon();
  if (command == "taskbar-created" && argc == 2) return TaskbarCreated();
  if (command == "hold" && argc == 5) return Hold(argv[2], argv[3], argv[4]);
  std::fprintf(stderr, "usage: see the head of wine_probe.cpp\n");
  return Failed;
}
