/*
 * Checks the text that AppendHttpDate produces for a time in Unix seconds: against a table of
 * known dates, against the system's own calendar over 130 years, and under a different locale. All
 * checks go through HttpDate, which also verifies the length.
 */
#include "http/protocol/utc_time_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

// 1994-11-06 08:49:37 UTC, the example date of RFC 9110.
constexpr std::int64_t ExampleTime = 784111777;
const std::string ExampleDate = "Sun, 06 Nov 1994 08:49:37 GMT";

// Starts from an empty string, so the result is exactly what was appended and its size can be
// compared with HttpDateChars.
std::string HttpDate(std::int64_t unix_seconds) {
  std::string text;
  http::AppendHttpDate(text, unix_seconds);
  EXPECT_EQ(text.size(), http::HttpDateChars);
  return text;
}

struct DateCase {
  std::int64_t seconds;
  const char* text;
};

class HttpDateFormat : public testing::TestWithParam<DateCase> {};

TEST_P(HttpDateFormat, IsImfFixdate) {
  EXPECT_EQ(HttpDate(GetParam().seconds), GetParam().text);
}

// The rows cover the epoch itself, the leap day of 2000, the last second of a year and the first
// second of 2100.
INSTANTIATE_TEST_SUITE_P(Table, HttpDateFormat,
                         testing::Values(DateCase{0, "Thu, 01 Jan 1970 00:00:00 GMT"},
                                         DateCase{ExampleTime, "Sun, 06 Nov 1994 08:49:37 GMT"},
                                         DateCase{951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
                                         DateCase{1798761599, "Thu, 31 Dec 2026 23:59:59 GMT"},
                                         DateCase{4102444800, "Fri, 01 Jan 2100 00:00:00 GMT"}));

TEST(HttpDateFormat, MatchesTheSystemCalendarForManyDays) {
  // The step is 37 days, 1 hour, 1 minute and 11 seconds, so weekday, day, month and time of day
  // all keep shifting; about 1280 dates are compared.
  for (std::int64_t t = 0; t < 4102444800; t += 86400 * 37 + 3671) {
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char expected[40];
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Built from fixed English tables instead of strftime, so the expectation does not depend on
    // the locale. tm_mon counts from 0 and tm_year from 1900.
    std::snprintf(expected, sizeof expected, "%s, %.2d %s %.4d %.2d:%.2d:%.2d GMT",
                  days[utc.tm_wday], utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    ASSERT_EQ(HttpDate(t), expected) << t;
  }
}

TEST(HttpDateFormat, StaysEnglishUnderAnotherLocale) {
  // Copied into a string because the pointer refers to storage that a later setlocale call may
  // overwrite.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  bool switched = false;
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      switched = true;
      break;
    }
  }
  EXPECT_EQ(HttpDate(ExampleTime), ExampleDate);
  // The locale belongs to the whole process and is put back before the skip. The check above must
  // not end the test early, or this line would be missed.
  std::setlocale(LC_ALL, before.c_str());
  if (!switched) GTEST_SKIP() << "no other locale is installed";
}

}  // namespace
