#include "app/failure_text.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/abort.h"
#include "app/failure_report.h"
#include "http/id_exception.h"

namespace app {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(ErrorBoxText, AppendsDotOnlyAfterCharactersAboveDot) {
  const TextCase cases[] = {
      {"Invalid pointer operation", "Invalid pointer operation."},
      {"x!", "x!"},                     // '!' is below '.'
      {"x)", "x)"},                     // so is ')'
      {"x-", "x-"},                     // and '-'
      {"x ", "x "},                     // and a blank
      {"done.", "done."},               // '.' itself is not above '.'
      {"a/b", "a/b."},                  // a letter is above
      {"x/", "x/."},                    // and so is '/'
      {"no 7", "no 7."},                // and a digit
      {"fin\xC3\xA9", "fin\xC3\xA9."},  // and a non-ASCII character
      {"", ""},                         // nothing to end
  };
  for (const TextCase& c : cases) EXPECT_EQ(ErrorBoxText(c.input), c.expected) << c.input;
}

TEST(UnhandledFailureText, EndMarkUnlessEmptyOrEndingWithDot) {
  const TextCase cases[] = {
      {"Could not bind socket. Address and port are already in use.",
       "Could not bind socket. Address and port are already in use."},
      {"Invalid pointer operation", "Invalid pointer operation."},
      {"x!", "x!."},  // unlike the error box
      {"x)", "x)."},
      {"", ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(UnhandledFailureText("EIdCouldNotBindSocket", "challenge-tray", 0x1A2B, c.input),
              "Exception EIdCouldNotBindSocket in module challenge-tray at 00001A2B.\r\n" +
                  c.expected + "\r\n")
        << c.input;
  }
}

TEST(UnhandledFailureText, LocationHasEightUpperCaseHexDigits) {
  const std::map<std::uintptr_t, std::string> cases = {
      {0x0, "00000000"}, {0xabcdef, "00ABCDEF"}, {0xFFFFFFFF, "FFFFFFFF"}};
  for (const auto& [offset, digits] : cases) {
    EXPECT_EQ(UnhandledFailureText("E", "m", offset, "."),
              "Exception E in module m at " + digits + ".\r\n.\r\n");
  }
}

TEST(TypeNameWithoutNamespace, KeepsOnlyTheLastTopLevelName) {
  const TextCase cases[] = {
      {"http::EIdCouldNotBindSocket", "EIdCouldNotBindSocket"},
      {"EAbort", "EAbort"},
      {"a::b::c::EDeep", "EDeep"},
      {"std::vector<std::string>", "vector<std::string>"},
      {"int", "int"},
      {"", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(TypeNameWithoutNamespace(c.input), c.expected);
}

TEST(ShortTypeName, DemanglesTheRaisedType) {
  EXPECT_EQ(ShortTypeName(typeid(http::EIdCouldNotBindSocket)), "EIdCouldNotBindSocket");
  EXPECT_EQ(ShortTypeName(typeid(EAbort)), "EAbort");
  EXPECT_EQ(ShortTypeName(typeid(std::runtime_error)), "runtime_error");
  EXPECT_EQ(ShortTypeName(typeid(int)), "int");
}

class EQuietStop : public EAbort {};

template <class Failure>
std::exception_ptr Raised(Failure failure) {
  return std::make_exception_ptr(failure);
}

TEST(DescribeLoopFailure, PicksTheBoxByTheFailuresType) {
  using Box = toolkit::FailureReport::Box;
  struct Case {
    const char* what;
    std::exception_ptr failure;
    Box box;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"silent abort", Raised(EAbort()), Box::None, ""},
      {"descendant of abort", Raised(EQuietStop()), Box::None, ""},
      {"common failure", Raised(std::runtime_error("Invalid pointer operation")), Box::Error,
       "Invalid pointer operation."},
      {"ends with !", Raised(std::logic_error("x!")), Box::Error, "x!"},
      {"listener's failure", Raised(http::EIdCouldNotBindSocket()), Box::Error,
       "Could not bind socket. Address and port are already in use."},
  };
  for (const Case& c : cases) {
    const toolkit::FailureReport report = DescribeLoopFailure(c.failure);
    EXPECT_EQ(report.box, c.box) << c.what;
    EXPECT_EQ(report.text, c.text) << c.what;
  }
}

TEST(DescribeLoopFailure, AnythingElseGoesToTheApplicationErrorBox) {
  const toolkit::FailureReport report = DescribeLoopFailure(Raised(42));
  EXPECT_EQ(report.box, toolkit::FailureReport::Box::ApplicationError);
  EXPECT_TRUE(std::regex_match(
      report.text, std::regex("Exception int in module [^ ]+ at [0-9A-F]{8}\\.\r\n\r\n")))
      << report.text;
}

[[gnu::noinline]] std::exception_ptr BindFailure() {
  return Raised(http::EIdCouldNotBindSocket());
}

TEST(DescribeUnhandledFailure, NamesTypeModuleAndRaisingCode) {
  const std::string text = DescribeUnhandledFailure(BindFailure());
  std::smatch match;
  ASSERT_TRUE(std::regex_match(
      text, match,
      std::regex("Exception EIdCouldNotBindSocket in module " CTRAY_TEST_MODULE_NAME
                 " at ([0-9A-F]{8})\\.\r\n"
                 "Could not bind socket\\. Address and port are already in use\\.\r\n")))
      << text;
  // The same raising code gives the same location.
  EXPECT_EQ(DescribeUnhandledFailure(BindFailure()), text);
  EXPECT_NE(match[1], "00000000");
}

TEST(DescribeUnhandledFailure, CommonFailureGetsItsMessageAndEndMark) {
  const std::string text = DescribeUnhandledFailure(Raised(std::runtime_error("Out of memory")));
  EXPECT_TRUE(std::regex_match(
      text, std::regex("Exception runtime_error in module [^ ]+ at [0-9A-F]{8}\\.\r\n"
                       "Out of memory\\.\r\n")))
      << text;
}

}  // namespace
}  // namespace app
