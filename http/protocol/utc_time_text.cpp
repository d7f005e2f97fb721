#include "http/protocol/utc_time_text.h"

#include <algorithm>
#include <cstdio>

#include "http/protocol/ascii_text.h"

namespace http {
namespace {

constexpr const char* DayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A moment broken down into its calendar day and its time of day, both in UTC.
struct UtcTime {
  std::chrono::sys_days day;
  std::chrono::year_month_day date;
  std::chrono::hh_mm_ss<std::chrono::seconds> clock;
};

UtcTime BrokenDown(std::chrono::sys_seconds at) {
  const auto day = std::chrono::floor<std::chrono::days>(at);
  return {day, std::chrono::year_month_day{day}, std::chrono::hh_mm_ss{at - day}};
}

}  // namespace

void AppendHttpDate(std::string& out, std::int64_t unix_seconds) {
  const UtcTime time = BrokenDown(std::chrono::sys_seconds{std::chrono::seconds(unix_seconds)});
  out += DayNames[std::chrono::weekday(time.day).c_encoding()];
  out += ", ";
  AppendDigits(out, static_cast<unsigned>(time.date.day()), 2);
  out += ' ';
  out += MonthNames[static_cast<unsigned>(time.date.month()) - 1];
  out += ' ';
  AppendDigits(out, std::max(static_cast<int>(time.date.year()), 0), 4);
  out += ' ';
  AppendDigits(out, time.clock.hours().count(), 2);
  out += ':';
  AppendDigits(out, time.clock.minutes().count(), 2);
  out += ':';
  AppendDigits(out, time.clock.seconds().count(), 2);
  out += " GMT";
}

std::string LogTimeText(std::chrono::sys_seconds at) {
  const UtcTime time = BrokenDown(at);
  char text[64];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(time.date.year()),
      static_cast<unsigned>(time.date.month()), static_cast<unsigned>(time.date.day()),
      static_cast<int>(time.clock.hours().count()), static_cast<int>(time.clock.minutes().count()),
      static_cast<int>(time.clock.seconds().count()));
  return text;
}

}  // namespace http
