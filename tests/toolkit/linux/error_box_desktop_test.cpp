/*
 * Shows real error boxes on an X display and closes them from outside with xdotool. For each case
 * an action that throws is posted and the main loop runs; a probe timer notes the box's properties
 * and starts a thread that presses Enter, then ends the loop once the box has gone. A second timer
 * ends a loop that hangs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/artifacts.h"
#include "tests/support/run_tool.h"
#include "tests/toolkit/main_loop.h"
#include "toolkit/application.h"

namespace toolkit {
namespace {

using namespace std::chrono_literals;

constexpr auto ToolLimit = 10000ms;
constexpr int LoopLimitMs = 20000;
constexpr int LoopStuck = 99;
constexpr int ProbeIntervalMs = 50;

// DISPLAY must be set by now, as a null getenv result cannot be added to a string.
std::vector<std::string> ToolEnvironment() {
  return {"PATH=/usr/bin:/bin", std::string("DISPLAY=") + std::getenv("DISPLAY")};
}

// Gives the box the keyboard focus (there is no window manager to do it) and presses Enter.
void PressEnterOn(const std::string& title, const std::string& screenshot) {
  const test_support::ToolResult found = test_support::RunTool(
      {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"},
      ToolEnvironment(), ToolLimit);
  std::smatch id;
  // The first number in the output is the window's id. Without one no key is sent, and the guard
  // timer ends the loop.
  if (!std::regex_search(found.output, id, std::regex("[0-9]+"))) return;
  // Taken before Enter, which closes the box.
  test_support::RunTool({"import", "-window", "root", screenshot}, ToolEnvironment(), ToolLimit);
  test_support::RunTool({"xdotool", "windowfocus", "--sync", id.str()}, ToolEnvironment(),
                        ToolLimit);
  test_support::RunTool({"xdotool", "key", "Return"}, ToolEnvironment(), ToolLimit);
}

using toolkit_test::Application;

// A copy of what the box showed, since the box no longer exists when the checks run.
struct SeenBox {
  bool seen = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

TEST(ErrorBoxOnDesktop, ShowsTheFailureAndTheLoopGoesOnAfterEnter) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    QString title;
    std::string text_pattern;
  };
  const Case cases[] = {
      {"common-failure", [] { throw std::runtime_error("Invalid pointer operation"); },
       QStringLiteral("toolkit_desktop_tests"), "Invalid pointer operation\\."},
      {"ends-with-parenthesis", [] { throw std::runtime_error("x)"); },
       QStringLiteral("toolkit_desktop_tests"), "x\\)"},
      {"not-a-common-failure", [] { throw 42; }, QStringLiteral("Application Error"),
       "Exception int in module [^ ]+ at [0-9A-F]{8}\\."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeenBox box;
    std::thread presser;
    QTimer probe;
    // The box's own modal loop also serves this timer, so the probe fires while the box is open.
    QObject::connect(&probe, &QTimer::timeout, [&] {
      auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (shown != nullptr && !box.seen) {
        box = {true, shown->windowTitle(), shown->text(), shown->icon(), shown->standardButtons()};
        const std::string screenshot =
            test_support::ArtifactPath(std::string("error-box-") + c.name + ".png");
        // The tools are waited for on another thread, because this one must go on handling events
        // for the box to receive focus and key. The seen flag ensures one start per case.
        presser = std::thread(PressEnterOn, c.title.toStdString(), screenshot);
      } else if (shown == nullptr && box.seen) {
        // The box is gone and the main loop runs on.
        Application().Terminate();
      }
    });
    probe.start(ProbeIntervalMs);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(LoopStuck); });
    guard.start(LoopLimitMs);

    toolkit_test::PostToMainLoop(c.raise);
    EXPECT_EQ(Application().Run(), 0);
    // Destroying a joinable thread would end the process, so the join comes before the ASSERT,
    // which may leave the test.
    if (presser.joinable()) presser.join();

    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.title, c.title);
    EXPECT_TRUE(std::regex_match(box.text.toStdString(), std::regex(c.text_pattern)))
        << box.text.toStdString();
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }
}

}  // namespace
}  // namespace toolkit
