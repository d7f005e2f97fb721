#include "http/request_log_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using http::EscapedForLog;
using http::RequestLogLine;
using http::ServedRequest;
using namespace std::chrono_literals;

struct EscapeCase {
  std::string bytes;
  std::size_t max_chars;
  std::string shown;
};

TEST(EscapedForLog, ShowsEveryByteAsPrintableAsciiWithoutBlanks) {
  const std::vector<EscapeCase> cases = {
      // Printable ASCII stays, percent escapes included: they are text, not bytes.
      {"/.well-known/acme-challenge/Xq3-tok_EN9", 64, "/.well-known/acme-challenge/Xq3-tok_EN9"},
      {"/a%0a%0d%00b", 64, "/a%0a%0d%00b"},
      {"!\"#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}~", 64, "!\"#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}~"},
      // Line ends, other controls and the blank cannot split or end a line.
      {"/a\nb", 64, "/a\\x0ab"},
      {"/a\r\nGET / 200 0", 64, "/a\\x0d\\x0aGET\\x20/\\x20200\\x200"},
      {std::string("\0\x01\x1f\x20\x7f", 5), 64, "\\x00\\x01\\x1f\\x20\\x7f"},
      {"\t\x1b[31m", 64, "\\x09\\x1b[31m"},
      // Bytes from 0x80 up, in lower-case hex.
      {"\x80\xc3\xa9\xff", 64, "\\x80\\xc3\\xa9\\xff"},
      // The backslash itself, so that no "\x0a" in a line was ever sent as those four bytes.
      {"\\", 64, "\\\\"},
      {"\\x0a", 64, "\\\\x0a"},
      // Nothing at all is one word still.
      {"", 64, "-"},
      // Exactly at the limit: not cut.
      {"abcdefgh", 8, "abcdefgh"},
      {"ab\ncd", 8, "ab\\x0acd"},
      // One char over: cut, and the mark fits within the limit.
      {"abcdefghi", 8, "abcd\\..."},
      // An escape is never cut in half.
      {"abc\ndefghi", 8, "abc\\..."},
      {"ab\n\ncdef", 8, "ab\\..."},
      {"\\\\\\\\\\", 8, "\\\\\\\\\\..."},
  };
  for (const EscapeCase& test : cases) {
    SCOPED_TRACE(test.bytes);
    const std::string shown = EscapedForLog(test.bytes, test.max_chars);
    EXPECT_EQ(shown, test.shown);
    EXPECT_LE(shown.size(), test.max_chars);
  }
}

TEST(EscapedForLog, CutsALongTargetToItsLimit) {
  for (const std::size_t size : {http::MaxLoggedTargetChars - 1, http::MaxLoggedTargetChars,
                                 http::MaxLoggedTargetChars + 1, std::size_t{8 * 1024}}) {
    SCOPED_TRACE(size);
    const std::string shown = EscapedForLog(std::string(size, 'a'), http::MaxLoggedTargetChars);
    if (size <= http::MaxLoggedTargetChars) {
      EXPECT_EQ(shown, std::string(size, 'a'));
    } else {
      EXPECT_EQ(shown, std::string(http::MaxLoggedTargetChars - 4, 'a') + "\\...");
    }
  }
  const std::string all_escaped = EscapedForLog(std::string(8 * 1024, '\n'), 2048);
  EXPECT_EQ(all_escaped.size(), 2048u);  // 511 escapes and the mark
  EXPECT_EQ(all_escaped.substr(all_escaped.size() - 8), "\\x0a\\...");
}

// 2026-03-01 08:15:02 UTC.
constexpr std::chrono::sys_seconds SomeMorning{
    std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 8h + 15min + 2s};

TEST(RequestLogLine, HoldsTimeClientMethodTargetStatusAndBodyLength) {
  struct LineCase {
    ServedRequest served;
    std::chrono::sys_seconds at;
    std::string line;
  };
  const std::vector<LineCase> cases = {
      {{"192.0.2.7", "GET", "/.well-known/acme-challenge/Xq3", 200, 30, true},
       SomeMorning,
       "2026-03-01T08:15:02Z 192.0.2.7 GET /.well-known/acme-challenge/Xq3 200 30\n"},
      // HEAD has no body; IPv6 addresses are shown bare.
      {{"::1", "HEAD", "/x", 200, 0, true},
       std::chrono::sys_seconds{},
       "1970-01-01T00:00:00Z ::1 HEAD /x 200 0\n"},
      // A request refused before its request line was read, and an answer not taken whole.
      {{"127.0.0.1", "", "", 400, 0, true},
       std::chrono::sys_days{std::chrono::year{2000} / 2 / 29} + 23h + 59min + 59s,
       "2000-02-29T23:59:59Z 127.0.0.1 - - 400 0\n"},
      {{"127.0.0.1", "GET", "/big", 200, 1048576, false},
       SomeMorning,
       "2026-03-01T08:15:02Z 127.0.0.1 GET /big 200 1048576 unsent\n"},
      // A target cannot make a second line, nor change the fields of this one.
      {{"10.0.0.1", "GET", "/a\n2026-03-01T08:15:02Z 10.0.0.2 GET /b 200 1", 500, 45, true},
       SomeMorning,
       "2026-03-01T08:15:02Z 10.0.0.1 GET "
       "/a\\x0a2026-03-01T08:15:02Z\\x2010.0.0.2\\x20GET\\x20/b\\x20200\\x201 500 45\n"},
  };
  for (const LineCase& test : cases) {
    SCOPED_TRACE(test.line);
    EXPECT_EQ(RequestLogLine(test.served, test.at), test.line);
  }
}

TEST(RequestLogLine, TheLongestLineStaysBelowAWholePipeWrite) {
  const std::string peer(100, '\x01');
  const std::string method(100, '\xff');
  const std::string target(8 * 1024, '\n');
  const ServedRequest served{peer, method, target, -2147483647 - 1, ~std::size_t{0}, false};
  const std::string line = RequestLogLine(served, SomeMorning);
  EXPECT_LE(line.size(), http::MaxRequestLogLineBytes);
  EXPECT_LT(line.size(), 4096u);
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

}  // namespace
