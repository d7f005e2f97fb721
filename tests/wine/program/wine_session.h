#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/run_tool.h"

namespace wine_program_test {

using namespace std::chrono_literals;

// The Wine session that tests/wine/run-in-wine made for this test run (WINEPREFIX, DISPLAY and
// the quiet settings in the environment), with the Windows programs copied into its drive C:
//   C:\ct\challenge-tray.exe       the program; C:\ct\ is its challenge folder
//   C:\second\challenge-tray.exe   a second copy in a folder of its own
//   C:\probe\wine_probe.exe        the tests' helper (see wine_probe.cpp)
class WineSession {
 public:
  // Empty when the session is ready, else what is missing; `not_built` tells whether what is
  // missing is only a Windows program that `make windows` has not built yet.
  static std::string SetUp(bool& not_built);
  static WineSession& Get();

  // The Linux path of a file on drive C: ("ct/token" gives <prefix>/drive_c/ct/token).
  std::string OnDriveC(const std::string& relative) const;
  std::vector<std::string> Environment() const;

  // Starts a Windows program under Wine; its output goes to a log beside the prefix. With
  // `show` ("/min", "/max") it is started through Wine's `start /wait` with that show request.
  std::unique_ptr<test_support::ChildProcess> Start(const std::string& windows_path,
                                                    const std::string& log_name,
                                                    const std::string& show = "") const;
  std::string LogOf(const std::string& log_name) const;

  // Runs the probe to its end.
  test_support::ToolResult Probe(const std::vector<std::string>& arguments) const;
  // Starts the probe and leaves it running (for "hold").
  std::unique_ptr<test_support::ChildProcess> StartProbe(const std::vector<std::string>& arguments,
                                                         const std::string& log_name) const;

  // Starts trayer, an X tray, along the top left of the screen.
  std::unique_ptr<test_support::ChildProcess> StartTrayer(const std::string& log_name) const;

  const std::string& Display() const { return display_; }

  // Runs an X tool (xdotool, import) on the session's display.
  test_support::ToolResult XTool(const std::vector<std::string>& argv) const;

  // The system's text for an error code as the program words it (FormatMessageA under this
  // Wine, trailing periods and blanks removed).
  std::string ErrorText(int code) const;

 private:
  std::string prefix_;
  std::string display_;
  std::string logs_;
};

}  // namespace wine_program_test
