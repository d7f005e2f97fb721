#pragma once

#include <string>
#include <vector>

namespace app {

// What the program was asked to do by its arguments. Without any it serves; it takes no option
// besides the request log, help and version, and lets none through to Qt.
struct CommandLine {
  enum class Request { Serve, ShowHelp, ShowVersion, Refuse };
  Request request = Request::Serve;
  std::string refusal;        // for Refuse: one line naming the argument it does not know
  bool log_requests = false;  // for Serve: one line per answered request on standard error
};

// `arguments` without the program's name.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments);

// "Usage: ..." on one line.
std::string UsageLine();

// The help: the usage line, what the program does, where this copy's challenge folder is, how to
// stop it, and the options.
std::string HelpText(const std::string& challenge_folder);

// "challenge-tray <version>".
std::string VersionText();

}  // namespace app
