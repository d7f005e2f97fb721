#pragma once

#include <functional>
#include <memory>
#include <string>

namespace toolkit {
class TApplication;
}

namespace toolkit_test {

// The one application object of the test run, with the program's failure policy, made by the
// test's main() as the program makes its own; Application() reaches it while it lives.
class TestApplication {
 public:
  TestApplication(int& argc, char** argv);
  ~TestApplication();
  TestApplication(const TestApplication&) = delete;
  TestApplication& operator=(const TestApplication&) = delete;

 private:
  std::unique_ptr<toolkit::TApplication> application_;
};
toolkit::TApplication& Application();

// Returned by RunBounded() for a loop that did not end by itself.
inline constexpr int LoopStuck = 99;

// Runs the main loop until it ends by itself; a loop that does not end within a generous limit
// is ended with LoopStuck, so that a broken Terminate fails the test instead of hanging it.
int RunBounded();

// Runs `action` inside the handling of an event of the main loop, after the events already
// waiting, as a menu click or a tray message would.
void PostToMainLoop(std::function<void()> action);

// As PostToMainLoop, but held while a report's box is open: a box runs a loop of its own, which
// would run the action before the box is closed (Windows).
void PostOnceNoReportShows(std::function<void()> action);

// What the reports of failures showed while it lived, as the lines that a program without a
// desktop writes to standard error: "<title>: <text>", with plain line feeds and a final one. On
// Linux (offscreen) it reads standard error; on Windows it reads each box and presses its OK.
class ShownReports {
 public:
  ShownReports();
  ~ShownReports();
  ShownReports(const ShownReports&) = delete;
  ShownReports& operator=(const ShownReports&) = delete;

  // Everything shown so far; call it once, after the loop has ended.
  std::string Take();

 private:
  class Watch;
  std::unique_ptr<Watch> watch_;
};

}  // namespace toolkit_test
