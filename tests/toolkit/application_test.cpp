/*
 * Checks how the application object ends its loop and what it does with exceptions that escape
 * from events. Actions are posted first, then RunBounded() runs the loop through them, and the
 * captured reports are matched with a pattern. The tests share one application object, so a test
 * must not leave a changed main form or an action still waiting.
 */
#include "toolkit/application.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/abort.h"
#include "http/id_exception.h"
#include "tests/toolkit/main_loop.h"
#include "toolkit/form.h"

namespace toolkit {
namespace {

using toolkit_test::Application;
using toolkit_test::RunBounded;

TEST(TApplication, TitleComesFromTheProgramFile) {
  EXPECT_EQ(Application().Title(), "toolkit_tests");
}

// Run() has to honour a request made before it; were that lost, RunBounded() would return
// LoopStuck instead of 0.
TEST(TApplication, TerminateBeforeRunEndsTheLoopAtOnce) {
  Application().Terminate();
  EXPECT_EQ(RunBounded(), 0);
}

TEST(TApplication, FailureInAnEventIsReportedAndTheLoopGoesOn) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    std::string expected_pattern;  // of the reports shown, one line each
  };
  // A full stop is added to "Invalid pointer operation" but not to "x!", which already ends in a
  // mark. The abort shows nothing, hence its empty pattern.
  const Case cases[] = {
      {"common failure", [] { throw std::runtime_error("Invalid pointer operation"); },
       "toolkit_tests: Invalid pointer operation\\.\n"},
      {"ends with !", [] { throw std::runtime_error("x!"); }, "toolkit_tests: x!\n"},
      {"silent abort", [] { throw app::EAbort(); }, ""},
      {"listener failure", [] { throw http::EIdCouldNotBindSocket(); },
       "toolkit_tests: Could not bind socket\\. Address and port are already in use\\.\n"},
      {"not a common failure", [] { throw 42; },
       "Application Error: Exception int in module [^ ]+ at [0-9A-F]{8}\\.\n\n"},
  };
  for (const Case& c : cases) {
    bool went_on = false;
    toolkit_test::PostToMainLoop(c.raise);
    // Queued behind the throwing action, so it runs if the loop outlives the exception, and it
    // then ends the loop.
    toolkit_test::PostOnceNoReportShows([&went_on] {
      went_on = true;
      Application().Terminate();
    });
    toolkit_test::ShownReports reports;
    const int exit_code = RunBounded();
    const std::string shown = reports.Take();
    EXPECT_EQ(exit_code, 0) << c.what;
    EXPECT_TRUE(went_on) << c.what;
    EXPECT_TRUE(std::regex_match(shown, std::regex(c.expected_pattern))) << c.what << ": " << shown;
  }
}

class FailingForm : public TForm {
 public:
  explicit FailingForm(TApplication& owner) : TForm(owner, {"TFailingForm", "Failing"}) {
    throw http::EIdCouldNotBindSocket();
  }
};

TEST(TApplication, FailedFormPassesItsFailureOnUnchanged) {
  TForm* main_form = Application().MainForm();
  EXPECT_THROW(Application().CreateForm<FailingForm>(), http::EIdCouldNotBindSocket);
  EXPECT_EQ(Application().MainForm(), main_form);
}

}  // namespace
}  // namespace toolkit
