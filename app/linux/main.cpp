// challenge-tray: answers ACME HTTP-01 challenges on port 80 from the files beside its program
// file, showing itself only as a notification-area icon whose menu holds "Quit".

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/failure_report.h"
#include "app/linux/application.h"
#include "app/linux/command_line.h"
#include "app/linux/display_platform.h"
#include "app/main_window/linux/form2.h"
#include "os/error_text.h"
#include "os/posix/open_file_limit.h"
#include "os/posix/termination_signals.h"
#include "responder/challenge_file.h"
#include "responder/challenge_folder.h"
#include "tray/linux/program_icon.h"

namespace {

constexpr int ExitServed = 0;
constexpr int ExitFailed = 1;
constexpr int ExitMisused = 2;

// This copy's challenge folder as the help shows it: without its final separator, or why it is
// not known.
std::string ShownChallengeFolder() {
  try {
    std::string folder = responder::ChallengeFolder();
    if (folder.size() > 1) folder.pop_back();
    return folder;
  } catch (const responder::EFileError& failure) {
    return failure.what();
  }
}

// Help, version and mistakes are answered at once, before anything is started; nothing when the
// program is to serve.
std::optional<int> AnswerCommandLine(int argc, char** argv) {
  const app::CommandLine command_line = app::ReadCommandLine({argv + 1, argv + argc});
  switch (command_line.request) {
    case app::CommandLine::Request::Serve:
      return std::nullopt;
    case app::CommandLine::Request::ShowHelp:
      std::fputs(app::HelpText(ShownChallengeFolder()).c_str(), stdout);
      return ExitServed;
    case app::CommandLine::Request::ShowVersion:
      std::fputs(app::VersionText().c_str(), stdout);
      return ExitServed;
    case app::CommandLine::Request::Refuse:
      std::fprintf(stderr, "challenge-tray: %s\n%sRun 'challenge-tray --help' for more.\n",
                   command_line.refusal.c_str(), app::UsageLine().c_str());
      return ExitMisused;
  }
  return ExitMisused;
}

os::TerminationSignals WatchTerminationSignals() {
  os::Result<os::TerminationSignals> watched = os::TerminationSignals::Watch();
  if (!watched) {
    throw std::runtime_error("Cannot watch for termination signals. " +
                             os::ErrorText(watched.Failure()));
  }
  return std::move(*watched);
}

int RunProgram(int& argc, char** argv) {
  // One thread per connection: let as many connections in as the hard limit allows. Where the
  // limit cannot be raised the program serves as many as the current one allows.
  (void)os::RaiseOpenFileLimit();
  // Before any thread exists, so that every thread inherits the blocked signals.
  os::TerminationSignals termination_signals = WatchTerminationSignals();
  app::ChooseDisplayPlatform();

  app::TApplication application(argc, argv);
  application.setWindowIcon(tray::ProgramIcon());
  application.WatchTerminationSignals(termination_signals);
  try {
    application.CreateForm<app::TForm2>();
  } catch (...) {
    application.ShowUnhandledFailure(std::current_exception());
    return ExitFailed;
  }
  return application.Run();
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerCommandLine(argc, argv)) return *answered;
  try {
    return RunProgram(argc, argv);
  } catch (...) {
    // Only reached when the application object itself could not be made: no box to show.
    const std::string text = app::DescribeUnhandledFailure(std::current_exception());
    std::fprintf(stderr, "Application Error: %s", text.c_str());
    return ExitFailed;
  }
}
