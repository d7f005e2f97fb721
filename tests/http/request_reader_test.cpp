#include "http/protocol/request_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using http::ReadOutcome;
using namespace std::string_literals;

// Feeds fixed bytes in pieces of a given size and records interim answers.
class StringSource : public http::ByteSource {
 public:
  StringSource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  std::size_t Receive(char* buffer, std::size_t size) override {
    const std::size_t count = std::min({size, piece_, bytes_.size() - position_});
    std::copy_n(bytes_.data() + position_, count, buffer);
    position_ += count;
    return count;
  }
  bool SendInterim(std::string_view bytes) override {
    interim_ += bytes;
    return true;
  }
  std::size_t Consumed() const { return position_; }
  const std::string& Interim() const { return interim_; }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t position_ = 0;
  std::string interim_;
};

// The bytes of a case are made by the test that reads them, not when the table is registered:
// every process that CTest starts registers the whole table, and some inputs are megabytes.
using Input = std::function<std::string()>;

Input Text(std::string text) {
  return [text = std::move(text)] { return text; };
}

struct ReaderCase {
  const char* comment;
  Input input;
  ReadOutcome outcome;
  int status;
};

void PrintTo(const ReaderCase& c, std::ostream* out) {
  *out << c.comment;
}

// The component's defaults: 1024 header lines, 8 KiB a line, 64 KiB in all.
const http::RequestLimits Defaults;

std::string ManyHeaderLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "X-" + std::to_string(i) + ": v\r\n";
  return lines;
}

class RequestReaderTable : public testing::TestWithParam<ReaderCase> {};

TEST_P(RequestReaderTable, OutcomeFollowsTheLimitsAndRules) {
  const auto& c = GetParam();
  const std::string input = c.input();
  // Whole, and one byte at a time: the split must never matter.
  for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{1}, std::size_t{7}}) {
    StringSource source(input, piece);
    http::TIdHTTPRequestInfo request;
    const auto result = http::RequestReader(source, Defaults).Read(request);
    EXPECT_EQ(result.outcome, c.outcome) << c.comment << ", piece " << piece;
    if (c.outcome == ReadOutcome::Refuse) {
      EXPECT_EQ(result.status, c.status) << c.comment;
    }
  }
}

const auto Ok = ReadOutcome::Complete;
const auto Refuse = ReadOutcome::Refuse;
const auto Close = ReadOutcome::Close;

INSTANTIATE_TEST_SUITE_P(
    Table, RequestReaderTable,
    testing::Values(
        ReaderCase{"well-formed GET", Text("GET / HTTP/1.1\r\nHost: a\r\n\r\n"), Ok, 0},
        ReaderCase{"bare LF line ends", Text("GET / HTTP/1.1\nHost: a\n\n"), Ok, 0},
        ReaderCase{"HTTP/1.0 without headers", Text("GET / HTTP/1.0\r\n\r\n"), Ok, 0},
        ReaderCase{"empty lines before the request line", Text("\r\n\r\nGET / HTTP/1.1\r\n\r\n"),
                   Ok, 0},
        ReaderCase{"too many empty lines first",
                   [] { return std::string(20, '\n') + "GET / HTTP/1.1\r\n\r\n"; }, Refuse, 400},
        ReaderCase{"POST with Content-Length",
                   Text("POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"), Ok, 0},
        ReaderCase{"body cut short", Text("POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\nhello"),
                   Close, 0},
        ReaderCase{"chunked body",
                   Text("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "5;ext=1\r\nhello\r\nA\r\n0123456789\r\n0\r\nTrailer: t\r\n\r\n"),
                   Ok, 0},
        ReaderCase{"chunked in other case",
                   Text("POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n0\r\n\r\n"), Ok, 0},
        ReaderCase{
            "chunk not ended by CR LF",
            Text("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhello\r\n0\r\n\r\n"),
            Refuse, 400},
        ReaderCase{"chunk size not hex",
                   Text("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"), Refuse,
                   400},
        ReaderCase{"chunk size overflows",
                   Text("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "10000000000000000\r\n"),
                   Refuse, 400},
        ReaderCase{
            "chunk size of 2^63 overflows",
            Text("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n8000000000000000\r\n"),
            Refuse, 400},
        ReaderCase{
            "huge but valid chunk size waits for data",
            Text("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\nab"),
            Close, 0},
        ReaderCase{"other transfer coding",
                   Text("POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n"), Refuse, 400},
        ReaderCase{"coding list",
                   Text("POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"), Refuse,
                   400},
        ReaderCase{"Content-Length of 2^63",
                   Text("POST / HTTP/1.1\r\nContent-Length: 9223372036854775808\r\n\r\n"), Refuse,
                   400},
        ReaderCase{"Content-Length of 2^63-1 waits for data",
                   Text("POST / HTTP/1.1\r\nContent-Length: 9223372036854775807\r\n\r\nab"), Close,
                   0},
        ReaderCase{"Content-Length not a number",
                   Text("POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n"), Refuse, 400},
        ReaderCase{"Content-Length negative", Text("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n"),
                   Refuse, 400},
        ReaderCase{"Content-Length list", Text("POST / HTTP/1.1\r\nContent-Length: 1, 1\r\n\r\nx"),
                   Refuse, 400},
        ReaderCase{"1024 header lines",
                   [] { return "GET / HTTP/1.1\r\n" + ManyHeaderLines(1024) + "\r\n"; }, Ok, 0},
        ReaderCase{"1025 header lines close",
                   [] { return "GET / HTTP/1.1\r\n" + ManyHeaderLines(1025) + "\r\n"; }, Close, 0},
        ReaderCase{"endless header lines close",
                   [] { return "GET / HTTP/1.1\r\n" + ManyHeaderLines(5000); }, Close, 0},
        ReaderCase{"request line over the limit",
                   [] {
                     return "GET /" + std::string(Defaults.MaxRequestLineBytes, 'a') +
                            " HTTP/1.1\r\n\r\n";
                   },
                   Refuse, 400},
        ReaderCase{"request line of megabytes", [] { return "GET /" + std::string(3 << 20, 'a'); },
                   Refuse, 400},
        ReaderCase{"header line over the limit",
                   [] {
                     return "GET / HTTP/1.1\r\nX: " +
                            std::string(Defaults.MaxHeaderLineBytes, 'a') + "\r\n\r\n";
                   },
                   Refuse, 400},
        ReaderCase{"header block over the limit",
                   [] {
                     std::string s = "GET / HTTP/1.1\r\n" + std::string(20, 'X') + ": " +
                                     std::string(8000, 'a') + "\r\n";
                     for (int i = 0; i < 9; ++i) s += "Y: " + std::string(8000, 'b') + "\r\n";
                     return s + "\r\n";
                   },
                   Refuse, 400},
        ReaderCase{"request line with two words", Text("GET /\r\n\r\n"), Refuse, 400},
        ReaderCase{"request line with one word", Text("GET\r\n\r\n"), Refuse, 400},
        ReaderCase{"request line without HTTP version", Text("GET / FTP/1.0\r\n\r\n"), Refuse, 400},
        ReaderCase{"request line starting with a blank", Text(" GET / HTTP/1.1\r\n\r\n"), Refuse,
                   400},
        ReaderCase{"Expect 100-continue",
                   Text("POST / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 1\r\n\r\nx"),
                   Ok, 0},
        ReaderCase{"other expectation",
                   Text("POST / HTTP/1.1\r\nExpect: 200-ok\r\nContent-Length: 1\r\n\r\nx"), Refuse,
                   417},
        ReaderCase{"nothing at all", Text(""), Close, 0},
        ReaderCase{"input ends in the headers", Text("GET / HTTP/1.1\r\nHost: a\r\n"), Close, 0},
        ReaderCase{"binary garbage", Text("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n"s),
                   Refuse, 400}));

http::TIdHTTPRequestInfo ReadWhole(StringSource& source) {
  http::TIdHTTPRequestInfo request;
  EXPECT_EQ(http::RequestReader(source, Defaults).Read(request).outcome, ReadOutcome::Complete);
  return request;
}

http::TIdHTTPRequestInfo ReadWhole(const std::string& input) {
  StringSource source(input, 3);
  return ReadWhole(source);
}

std::string InterimAnswersFor(const std::string& input) {
  StringSource source(input, 3);
  ReadWhole(source);
  return source.Interim();
}

TEST(RequestReader, FillsTheRequestRecord) {
  const auto request = ReadWhole(
      "get /.well-known/acme-challenge/%74ok?a=1#f HTTP/1.0\r\nHost: h\r\nX-A: 1\r\n  "
      "more\r\n\r\n");
  EXPECT_EQ(request.Command, "get");
  EXPECT_EQ(request.URI, "/.well-known/acme-challenge/%74ok?a=1#f");
  EXPECT_EQ(request.Version, "HTTP/1.0");
  EXPECT_EQ(request.QueryParams, "a=1#f");
  EXPECT_EQ(request.DecodedPath, "/.well-known/acme-challenge/tok");
  EXPECT_EQ(request.RequestHeaders.Lines(),
            (std::vector<std::string>{"Host: h", "X-A: 1", "  more"}));
  EXPECT_EQ(request.RequestHeaders.Value("x-a"), "1 more");
}

TEST(RequestReader, HeaderLineBytesAreMadeHarmless) {
  const auto request = ReadWhole("GET / HTTP/1.1\r\nOrigin: a\rb\0c\xe9\r\r\nX: \x80\r\n\r\n"s);
  EXPECT_EQ(request.RequestHeaders.Lines(), (std::vector<std::string>{"Origin: a b c? ", "X: ?"}));
  EXPECT_EQ(request.RequestHeaders.Value("Origin"), "a b c?");
}

TEST(RequestReader, HighBytesInTheRequestLineEndThePath) {
  const auto request = ReadWhole("GET /ab\xc3\xa9x HTTP/1.1\r\n\r\n");
  EXPECT_EQ(request.URI, "/ab??x");
  EXPECT_EQ(request.DecodedPath, "/ab");
  EXPECT_EQ(request.QueryParams, "?x");
}

TEST(RequestReader, TargetIsBetweenFirstAndLastBlank) {
  EXPECT_EQ(ReadWhole("GET /a b HTTP/1.1\r\n\r\n").DecodedPath, "/a b");
}

TEST(RequestReader, ContinueIsSentOnlyWhenABodyIsAnnounced) {
  EXPECT_EQ(
      InterimAnswersFor("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nab"),
      "HTTP/1.1 100 Continue\r\n\r\n");
  EXPECT_EQ(InterimAnswersFor("GET / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n"), "");
  EXPECT_EQ(
      InterimAnswersFor("POST / HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nab"),
      "");
}

TEST(RequestReader, ReadsNoFurtherThanItsBuffer) {
  // A second request behind the first is never read as such.
  StringSource source("GET /1 HTTP/1.1\r\n\r\n" + std::string(100000, 'G'), 1 << 20);
  http::TIdHTTPRequestInfo request;
  EXPECT_EQ(http::RequestReader(source, Defaults).Read(request).outcome, ReadOutcome::Complete);
  EXPECT_LE(source.Consumed(), http::RequestReader::BufferBytes);
}

TEST(RequestReader, BodyIsReadAndDropped) {
  StringSource source(
      "POST / HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n" + std::string(1000000, 'b'), 65536);
  http::TIdHTTPRequestInfo request;
  EXPECT_EQ(http::RequestReader(source, Defaults).Read(request).outcome, ReadOutcome::Complete);
  EXPECT_EQ(source.Consumed(), 1000000u + 44u);
}

}  // namespace
