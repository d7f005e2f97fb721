#include "http/request_log_line.h"

#include <algorithm>

#include "http/protocol/utc_time_text.h"

namespace http {
namespace {

constexpr std::string_view CutMark = "\\...";
constexpr std::size_t StatusChars = 11;     // an int32 with its sign
constexpr std::size_t BodyBytesChars = 20;  // a 64-bit count
constexpr std::string_view UnsentMark = " unsent";
static_assert(LogTimeChars + 1 + MaxLoggedPeerChars + 1 + MaxLoggedMethodChars + 1 +
                  MaxLoggedTargetChars + 1 + StatusChars + 1 + BodyBytesChars + UnsentMark.size() +
                  1 <=
              MaxRequestLogLineBytes);

void AppendEscaped(char byte, std::string& out) {
  const auto code = static_cast<unsigned char>(byte);
  if (byte == '\\') {
    out += "\\\\";
  } else if (code < 0x21 || code >= 0x7F) {
    constexpr std::string_view Hex = "0123456789abcdef";
    out += "\\x";
    out += Hex[code >> 4];
    out += Hex[code & 0xF];
  } else {
    out += byte;
  }
}

}  // namespace

std::string EscapedForLog(std::string_view bytes, std::size_t max_chars) {
  if (bytes.empty()) return "-";
  std::string out;
  out.reserve(std::min(bytes.size(), max_chars));
  // How much of `out` may stay when the text must be cut: what leaves room for the mark.
  std::size_t kept = 0;
  for (const char byte : bytes) {
    AppendEscaped(byte, out);
    if (out.size() > max_chars) {
      out.resize(kept);
      out += CutMark;
      return out;
    }
    if (out.size() + CutMark.size() <= max_chars) kept = out.size();
  }
  return out;
}

std::string RequestLogLine(const ServedRequest& served, std::chrono::sys_seconds at) {
  std::string line = LogTimeText(at);
  line += ' ';
  line += EscapedForLog(served.peer_ip, MaxLoggedPeerChars);
  line += ' ';
  line += EscapedForLog(served.method, MaxLoggedMethodChars);
  line += ' ';
  line += EscapedForLog(served.target, MaxLoggedTargetChars);
  line += ' ';
  line += std::to_string(served.status);
  line += ' ';
  line += std::to_string(served.body_bytes);
  if (!served.sent) line += UnsentMark;
  line += '\n';
  return line;
}

}  // namespace http
