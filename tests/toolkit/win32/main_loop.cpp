#include "tests/toolkit/main_loop.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "toolkit/application.h"
#include "toolkit/win32/native_application.h"
#include "toolkit/win32/object_window.h"

namespace toolkit_test {
namespace {

constexpr UINT LoopLimitMs = 20000;
constexpr UINT RunActionMessage = WM_APP + 1;
constexpr auto BoxPollInterval = std::chrono::milliseconds(50);
constexpr UINT HeldActionPollMs = 50;
// The static control that holds a message box's text.
constexpr int MessageBoxTextId = 0xFFFF;

struct BoxSearch {
  DWORD process;
  bool visible_only;
  HWND found = nullptr;
};

BOOL CALLBACK FindOwnBox(HWND window, LPARAM search_pointer) {
  auto* search = reinterpret_cast<BoxSearch*>(search_pointer);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char class_name[16] = {};
  GetClassNameA(window, class_name, sizeof class_name);
  if (process != search->process || std::string(class_name) != "#32770" ||
      (search->visible_only && !IsWindowVisible(window))) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

HWND OwnBox(bool visible_only) {
  BoxSearch search{GetCurrentProcessId(), visible_only};
  EnumWindows(&FindOwnBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A hidden window of the tests' own whose messages are handled as the program's are: through
// the application object, which reports what escapes. It keeps the actions it is given until
// their turn comes.
class EventWindow : public toolkit::ObjectWindow {
 public:
  EventWindow() {
    toolkit::WindowSettings wanted;
    wanted.class_name = "TAppTestEventWindow";
    wanted.style = WS_POPUP;
    wanted.description = "the tests' event window";
    CreateHandle(wanted);
  }
  ~EventWindow() { DestroyHandle(); }

  // At the loop's next turn.
  void Post(std::function<void()> action) {
    PostMessageA(Handle(), RunActionMessage, Keep(std::move(action)), 0);
  }
  // At the first turn of a poll timer that finds no box of the process open.
  void PostOnceNoBox(std::function<void()> action) {
    SetTimer(Handle(), Keep(std::move(action)), HeldActionPollMs, nullptr);
  }

 protected:
  std::intptr_t WindowMessage(unsigned message, std::uintptr_t wparam,
                              std::intptr_t lparam) override {
    if (message == RunActionMessage) {
      Run(wparam);
    } else if (message == WM_TIMER) {
      if (OwnBox(false) != nullptr) return 0;
      KillTimer(Handle(), wparam);
      Run(wparam);
    } else {
      return DefaultMessage(message, wparam, lparam);
    }
    return 0;
  }

 private:
  UINT_PTR Keep(std::function<void()> action) {
    actions_.emplace(++last_id_, std::move(action));
    return last_id_;
  }

  void Run(UINT_PTR id) {
    auto kept = actions_.extract(id);
    if (kept.empty()) return;
    Application().native().HandleMessage(kept.mapped());
  }

  UINT_PTR last_id_ = 0;
  std::map<UINT_PTR, std::function<void()>> actions_;
};

EventWindow& Events() {
  static EventWindow window;
  return window;
}

std::atomic<bool> loop_stuck{false};

void CALLBACK EndStuckLoop(HWND, UINT, UINT_PTR, DWORD) {
  loop_stuck = true;
  PostQuitMessage(0);
}

std::string TextOf(HWND window) {
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// "<title>: <text>" with plain line feeds and a final one, as a program without a desktop
// writes its reports.
std::string ReportLine(HWND box) {
  std::string line = TextOf(box) + ": ";
  for (const char c : TextOf(GetDlgItem(box, MessageBoxTextId))) {
    if (c != '\r') line += c;
  }
  if (line.back() != '\n') line += '\n';
  return line;
}

}  // namespace

int RunBounded() {
  loop_stuck = false;
  const UINT_PTR guard = SetTimer(nullptr, 0, LoopLimitMs, &EndStuckLoop);
  const int exit_code = Application().Run();
  KillTimer(nullptr, guard);
  return loop_stuck ? LoopStuck : exit_code;
}

void PostToMainLoop(std::function<void()> action) {
  Events().Post(std::move(action));
}

void PostOnceNoReportShows(std::function<void()> action) {
  Events().PostOnceNoBox(std::move(action));
}

// Watches from a thread of its own, as a user would from outside: each box of this process is
// read and closed with its OK.
class ShownReports::Watch {
 public:
  Watch() : watcher_([this] { WatchBoxes(); }) {}
  ~Watch() { Stop(); }

  std::string Stop() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
    const std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  void WatchBoxes() {
    while (!stop_) {
      if (const HWND box = OwnBox(true)) Close(box);
      std::this_thread::sleep_for(BoxPollInterval);
    }
  }

  // Reads the box, presses its OK and waits until it has gone, so that it is read only once.
  void Close(HWND box) {
    const std::string line = ReportLine(box);
    {
      const std::lock_guard lock(mutex_);
      shown_ += line;
    }
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    while (!stop_ && IsWindow(box)) std::this_thread::sleep_for(BoxPollInterval);
  }

  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string shown_;
  std::thread watcher_;
};

ShownReports::ShownReports() : watch_(std::make_unique<Watch>()) {}

ShownReports::~ShownReports() = default;

std::string ShownReports::Take() {
  return watch_->Stop();
}

}  // namespace toolkit_test
