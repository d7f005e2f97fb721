#include "http/protocol/answer_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "http/protocol/ascii_text.h"

namespace http {

namespace {

constexpr const char* DayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// `value` is not negative; `width`, the least number of digits, is at most 4.
void AppendDigits(std::string& out, std::int64_t value, int width) {
  char digits[24];
  char* const end = digits + sizeof digits;
  char* first = end;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (end - first < width) *--first = '0';
  out.append(first, end);
}

// Whether any byte is from 128 on; eight at a time, since header text is plain ASCII as a rule.
bool HasHighBytes(std::string_view text) {
  constexpr std::uint64_t HighBits = 0x8080808080808080;
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + sizeof seen <= text.size(); i += sizeof seen) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    seen |= word;
  }
  for (; i < text.size(); ++i) seen |= static_cast<unsigned char>(text[i]);
  return (seen & HighBits) != 0;
}

void AppendLine(std::string& out, std::string_view text) {
  const auto start = static_cast<std::ptrdiff_t>(out.size());
  out.append(text);
  if (HasHighBytes(text)) {
    std::transform(out.begin() + start, out.end(), out.begin() + start, SevenBitOrQuestionMark);
  }
  out += "\r\n";
}

void AppendHttpDate(std::string& out, std::int64_t unix_seconds) {
  using namespace std::chrono;
  const sys_seconds time{seconds(unix_seconds)};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  out += DayNames[weekday(day).c_encoding()];
  out += ", ";
  AppendDigits(out, static_cast<unsigned>(date.day()), 2);
  out += ' ';
  out += MonthNames[static_cast<unsigned>(date.month()) - 1];
  out += ' ';
  AppendDigits(out, std::max(static_cast<int>(date.year()), 0), 4);
  out += ' ';
  AppendDigits(out, clock.hours().count(), 2);
  out += ':';
  AppendDigits(out, clock.minutes().count(), 2);
  out += ':';
  AppendDigits(out, clock.seconds().count(), 2);
  out += " GMT";
}

}  // namespace

std::string ErrorAnswerBody(std::string_view message) {
  std::string body;
  body.reserve(message.size());
  for (const char c : message) {
    switch (c) {
      case '<':
        body += "&lt;";
        break;
      case '>':
        body += "&gt;";
        break;
      case '&':
        body += "&amp;";
        break;
      default:
        body += c;
    }
  }
  return body;
}

void PrepareAnswer(TIdHTTPResponseInfo& response) {
  if (!response.BodyText.empty() && response.ContentType.empty()) {
    response.ContentType = DefaultContentType;
  }
}

std::string HttpDate(std::int64_t unix_seconds) {
  std::string out;
  out.reserve(29);
  AppendHttpDate(out, unix_seconds);
  return out;
}

// The status line's and fixed lines' own text, up to a Content-Length of 20 digits.
constexpr std::size_t FixedLinesBound = 160;

std::size_t AnswerHeaderBlockBound(const TIdHTTPResponseInfo& response) {
  std::size_t bound =
      FixedLinesBound + response.ResponseText().size() + response.ContentType.size();
  for (const auto& line : response.CustomHeaders.Lines()) bound += line.size() + 2;
  return bound;
}

std::string AnswerHeaderBlock(const TIdHTTPResponseInfo& response, std::int64_t unix_seconds) {
  std::string out;
  out.reserve(AnswerHeaderBlockBound(response));

  out += "HTTP/1.1 ";
  out += std::to_string(response.StatusCode());
  out += ' ';
  AppendLine(out, response.ResponseText());
  out += "Connection: close\r\n";
  if (!response.BodyText.empty() && !response.ContentType.empty()) {
    out += "Content-Type: ";
    AppendLine(out, response.ContentType);
  }
  out += "Content-Length: ";
  AppendDigits(out, static_cast<std::int64_t>(response.BodyText.size()), 0);
  out += "\r\nDate: ";
  AppendHttpDate(out, unix_seconds);
  out += "\r\n";
  for (const auto& custom : response.CustomHeaders.Lines()) AppendLine(out, custom);
  out += "\r\n";
  return out;
}

bool AnswerCarriesBody(const TIdHTTPResponseInfo& response, bool head_request) {
  return !response.BodyText.empty() && !head_request;
}

}  // namespace http
