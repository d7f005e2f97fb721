#include "app/linux/command_line.h"

#include <algorithm>

namespace app {

namespace {

bool AsksForHelp(const std::string& argument) {
  return argument == "-h" || argument == "--help";
}

bool AsksForVersion(const std::string& argument) {
  return argument == "-V" || argument == "--version";
}

bool AsksForRequestLog(const std::string& argument) {
  return argument == "--log-requests";
}

bool Known(const std::string& argument) {
  return AsksForHelp(argument) || AsksForVersion(argument) || AsksForRequestLog(argument);
}

}  // namespace

// An argument the program does not know wins over help and version, so that a mistyped command
// line is never half obeyed; help wins over version, as users expect.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (!Known(argument)) {
      const bool option = argument.size() > 1 && argument.front() == '-';
      return {CommandLine::Request::Refuse,
              (option ? "unknown option '" : "unexpected argument '") + argument + "'"};
    }
  }
  if (std::ranges::any_of(arguments, AsksForHelp)) return {CommandLine::Request::ShowHelp, {}};
  if (std::ranges::any_of(arguments, AsksForVersion)) {
    return {CommandLine::Request::ShowVersion, {}};
  }
  return {CommandLine::Request::Serve, {}, !arguments.empty()};
}

std::string UsageLine() {
  return "Usage: challenge-tray [--log-requests] [-h | --help] [-V | --version]\n";
}

std::string HelpText(const std::string& challenge_folder) {
  return UsageLine() +
         "\n"
         "Answers the HTTP-01 challenges of an ACME certificate authority on port 80: a request\n"
         "for /.well-known/acme-challenge/<token> gets the content of the file <token> in the\n"
         "folder that holds this program, for this copy:\n"
         "  " +
         challenge_folder +
         "\n"
         "Your ACME client (or challenge-tray-certbot-hook) writes the files there.\n"
         "\n"
         "Unless asked for help or the version, it serves until stopped and shows only an icon\n"
         "in the notification area. Stop it with Quit in the icon's menu, with Ctrl+C, or with\n"
         "kill <pid>.\n"
         "\n"
         "  --log-requests  write one line per answered request to standard error\n"
         "  -h, --help      show this help and exit\n"
         "  -V, --version   show the version and exit\n";
}

std::string VersionText() {
  return std::string("challenge-tray ") + CTRAY_VERSION + "\n";
}

}  // namespace app
