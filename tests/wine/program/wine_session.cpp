/*
 * Prepares one Wine session and runs programs in it for the tests. SetUp has to come first: it
 * takes the prefix and the display from the environment, then lays out the log folder and the
 * programs on drive C:. After that the shared instance is only read, through Get. Each launch
 * passes the same environment, and either runs a tool to its end under a time limit or hands the
 * caller a running child whose output goes to a named log.
 */
#include "tests/wine/program/wine_session.h"

#include <cstdlib>
#include <filesystem>

#include "tests/support/read_file.h"

namespace wine_program_test {
namespace {

namespace fs = std::filesystem;

constexpr auto ProbeLimit = 30000ms;
constexpr auto XToolLimit = 10000ms;

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable becomes an empty string, so SetUp can treat unset and empty alike; building
  // a std::string from a null pointer is undefined.
  return value != nullptr ? value : "";
}

WineSession& Instance() {
  // Made on first use and shared by SetUp and Get, so what SetUp stores is what the tests see.
  static WineSession session;
  return session;
}

}  // namespace

std::string WineSession::SetUp(bool& not_built) {
  not_built = false;
  WineSession& session = Instance();
  session.prefix_ = FromEnvironment("WINEPREFIX");
  session.display_ = FromEnvironment("DISPLAY");
  if (session.prefix_.empty() || session.display_.empty()) {
    return "no Wine session: run through tests/wine/program/run-wine-program-tests";
  }
  // Checked before any folder is made. Only this failure sets `not_built`, which main turns into a
  // skip instead of an error.
  for (const char* program : {CTRAY_WINDOWS_PROGRAM, CTRAY_WINE_PROBE}) {
    if (!fs::exists(program)) {
      not_built = true;
      return std::string(program) + " is not built: `make windows` builds it";
    }
  }
  // The logs lie next to the prefix, not in it: a prefix /tmp/run/prefix gives /tmp/run/logs.
  session.logs_ = fs::path(session.prefix_).parent_path() / "logs";
  std::error_code error;
  fs::create_directories(session.logs_, error);
  for (const char* folder : {"ct", "second", "probe"}) {
    fs::create_directories(session.OnDriveC(folder), error);
  }
  const auto overwrite = fs::copy_options::overwrite_existing;
  fs::copy_file(CTRAY_WINDOWS_PROGRAM, session.OnDriveC("ct/challenge-tray.exe"), overwrite, error);
  fs::copy_file(CTRAY_WINDOWS_PROGRAM, session.OnDriveC("second/challenge-tray.exe"), overwrite,
                error);
  fs::copy_file(CTRAY_WINE_PROBE, session.OnDriveC("probe/wine_probe.exe"), overwrite, error);
  if (error) return "cannot copy the programs into the prefix: " + error.message();
  return {};
}

WineSession& WineSession::Get() {
  return Instance();
}

std::string WineSession::OnDriveC(const std::string& relative) const {
  return prefix_ + "/drive_c/" + relative;
}

std::vector<std::string> WineSession::Environment() const {
  // WINEDEBUG silences Wine's own messages, which would otherwise land in the logs that tests
  // expect to be empty. The empty override disables mscoree and mshtml, so Wine does not offer to
  // install Mono or Gecko.
  return {
      "PATH=/usr/bin:/bin",
      "HOME=" + FromEnvironment("HOME"),
      "WINEPREFIX=" + prefix_,
      "DISPLAY=" + display_,
      "WINEDEBUG=-all",
      "WINEDLLOVERRIDES=mscoree,mshtml=",
      // Linux file names are UTF-8: Wine reads them, and the command line, as such.
      "LANG=C.UTF-8",
  };
}

std::unique_ptr<test_support::ChildProcess> WineSession::Start(const std::string& windows_path,
                                                               const std::string& log_name,
                                                               const std::string& show) const {
  std::vector<std::string> argv = {"wine", windows_path};
  // Without /wait the launcher would return at once, and the child's end and exit code would say
  // nothing about the program.
  if (!show.empty()) argv = {"wine", "start", "/wait", show, windows_path};
  return std::make_unique<test_support::ChildProcess>(argv, Environment(), logs_ + "/" + log_name);
}

std::string WineSession::LogOf(const std::string& log_name) const {
  return test_support::ReadFile(logs_ + "/" + log_name);
}

test_support::ToolResult WineSession::Probe(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {"wine", "C:\\probe\\wine_probe.exe"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return test_support::RunTool(argv, Environment(), ProbeLimit);
}

std::unique_ptr<test_support::ChildProcess> WineSession::StartProbe(
    const std::vector<std::string>& arguments, const std::string& log_name) const {
  std::vector<std::string> argv = {"wine", "C:\\probe\\wine_probe.exe"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // No time limit applies here, unlike in Probe: the caller ends the probe, for "hold" by creating
  // its stop file.
  return std::make_unique<test_support::ChildProcess>(argv, Environment(), logs_ + "/" + log_name);
}

std::unique_ptr<test_support::ChildProcess> WineSession::StartTrayer(
    const std::string& log_name) const {
  return std::make_unique<test_support::ChildProcess>(
      std::vector<std::string>{"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel",
                               "--width", "200", "--height", "32"},
      Environment(), logs_ + "/" + log_name);
}

test_support::ToolResult WineSession::XTool(const std::vector<std::string>& argv) const {
  // Here `argv` starts with the tool's own name, whereas Probe puts its program in front of the
  // arguments.
  return test_support::RunTool(argv, Environment(), XToolLimit);
}

std::string WineSession::ErrorText(int code) const {
  // The probe's exit code is not looked at, so callers that compare against the text check first
  // that it is not empty.
  return Probe({"error-text", std::to_string(code)}).output;
}

}  // namespace wine_program_test
