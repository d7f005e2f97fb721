/*
 * Turns a prepared TIdHTTPResponseInfo into the text that goes on the wire, and escapes failure
 * messages for an HTML body. PrepareAnswer has to run before AnswerHeaderBlock, which leaves out
 * Content-Type while it is empty. The phrase, media type and custom lines go through AppendLine,
 * where high bytes become "?" one for one, so AnswerHeaderBlockBound can work from the lengths
 * beforehand.
 */
#include "http/protocol/answer_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "http/protocol/ascii_text.h"
#include "http/protocol/utc_time_text.h"

namespace http {

namespace {

// Whether any byte is from 128 on; eight at a time, since header text is plain ASCII as a rule.
bool HasHighBytes(std::string_view text) {
  constexpr std::uint64_t HighBits = 0x8080808080808080;
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + sizeof seen <= text.size(); i += sizeof seen) {
    std::uint64_t word;
    // memcpy reads a word from an unaligned address without undefined behaviour; byte order does
    // not matter, since the mask is the same in each byte.
    std::memcpy(&word, text.data() + i, sizeof word);
    seen |= word;
  }
  // The last zero to seven bytes land in the lowest byte of seen, where the mask tests bit 7 too.
  for (; i < text.size(); ++i) seen |= static_cast<unsigned char>(text[i]);
  return (seen & HighBits) != 0;
}

void AppendLine(std::string& out, std::string_view text) {
  // An offset, because append may move the text and leave an iterator dangling.
  const auto start = static_cast<std::ptrdiff_t>(out.size());
  out.append(text);
  if (HasHighBytes(text)) {
    std::transform(out.begin() + start, out.end(), out.begin() + start, SevenBitOrQuestionMark);
  }
  out += "\r\n";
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

// The status line's and fixed lines' own text, up to a Content-Length of 20 digits.
constexpr std::size_t FixedLinesBound = 160;
// The literal is 106 characters with the longest 32-bit code, which leaves 54 for the date.
static_assert(std::string_view("HTTP/1.1 -2147483648 \r\nConnection: close\r\nContent-Type: \r\n"
                               "Content-Length: 18446744073709551615\r\nDate: \r\n\r\n")
                      .size() +
                  HttpDateChars <=
              FixedLinesBound);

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
  // A HEAD answer states the full body size here as well; width 0 still gives "0" for an empty
  // body.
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
