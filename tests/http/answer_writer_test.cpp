#include "http/protocol/answer_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

using http::AnswerHeaderBlock;
using http::TIdHTTPResponseInfo;

// 1994-11-06 08:49:37 UTC, the example date of RFC 9110.
constexpr std::int64_t ExampleTime = 784111777;
const std::string ExampleDate = "Sun, 06 Nov 1994 08:49:37 GMT";

TIdHTTPResponseInfo Prepared(TIdHTTPResponseInfo response) {
  http::PrepareAnswer(response);
  return response;
}

TEST(AnswerBytes, EmptyOkAnswerHasOnlyTheStandardLines) {
  EXPECT_EQ(AnswerHeaderBlock(Prepared({}), ExampleTime),
            "HTTP/1.1 200 OK\r\n"
            "Connection: close\r\n"
            "Content-Length: 0\r\n"
            "Date: " +
                ExampleDate +
                "\r\n"
                "\r\n");
}

TEST(AnswerBytes, BodyGetsContentTypeThenCustomLinesInOrder) {
  TIdHTTPResponseInfo response;
  response.BodyText = "key.auth";
  response.CustomHeaders.SetValue("Access-Control-Allow-Origin", "*");
  response.CustomHeaders.Add("X-Raw:  unchanged ");
  EXPECT_EQ(AnswerHeaderBlock(Prepared(response), ExampleTime),
            "HTTP/1.1 200 OK\r\n"
            "Connection: close\r\n"
            "Content-Type: text/html; charset=ISO-8859-1\r\n"
            "Content-Length: 8\r\n"
            "Date: " +
                ExampleDate +
                "\r\n"
                "Access-Control-Allow-Origin: *\r\n"
                "X-Raw:  unchanged \r\n"
                "\r\n");
}

TEST(AnswerBytes, ContentTypeOnlyWithABody) {
  TIdHTTPResponseInfo response;
  response.ContentType = "text/plain";
  EXPECT_EQ(AnswerHeaderBlock(Prepared(response), ExampleTime).find("Content-Type"),
            std::string::npos);
}

TEST(AnswerBytes, StatusLineNamesCodeAndPhrase) {
  TIdHTTPResponseInfo response;
  response.SetStatusCode(500);
  response.BodyText = "Cannot open file";
  const std::string block = AnswerHeaderBlock(Prepared(response), ExampleTime);
  EXPECT_EQ(block.substr(0, block.find("\r\n")), "HTTP/1.1 500 Internal Server Error");
  response.SetStatusCode(299);
  EXPECT_EQ(AnswerHeaderBlock(response, ExampleTime).substr(0, 35),
            "HTTP/1.1 299 Unknown Response Code\r");
}

TEST(AnswerBytes, HighCharactersInHeaderLinesGoOutAsQuestionMarks) {
  TIdHTTPResponseInfo response;
  response.CustomHeaders.Add("X-Echo: caf\xe9 \x80\xff!");
  const std::string block = AnswerHeaderBlock(response, ExampleTime);
  EXPECT_NE(block.find("\r\nX-Echo: caf? ?"
                       "?!\r\n"),
            std::string::npos)
      << block;
  for (const char c : block) EXPECT_LT(static_cast<unsigned char>(c), 128);
}

TEST(AnswerBytes, AHighCharacterAnywhereInALineGoesOutAsAQuestionMark) {
  // Every position of a line that spans several eight-byte words and ends in a part word.
  const std::string plain = "X-Echo: 0123456789abcdefghijk";
  for (std::size_t at = 0; at < plain.size(); ++at) {
    std::string line = plain;
    line[at] = '\x80';
    TIdHTTPResponseInfo response;
    response.CustomHeaders.Add(line);
    std::string expected = plain;
    expected[at] = '?';
    EXPECT_NE(AnswerHeaderBlock(response, ExampleTime).find("\r\n" + expected + "\r\n"),
              std::string::npos)
        << "high byte at " << at;
  }
}

TEST(AnswerBytes, HeadAnswerHasTheGetHeadersButNoBody) {
  TIdHTTPResponseInfo response;
  response.BodyText = std::string(1234, 'x');
  http::PrepareAnswer(response);
  EXPECT_NE(AnswerHeaderBlock(response, ExampleTime).find("Content-Length: 1234\r\n"),
            std::string::npos);
  EXPECT_TRUE(http::AnswerCarriesBody(response, false));
  EXPECT_FALSE(http::AnswerCarriesBody(response, true));
  EXPECT_FALSE(http::AnswerCarriesBody(TIdHTTPResponseInfo{}, false));
}

}  // namespace

namespace {

struct EscapeCase {
  const char* comment;
  std::string message;
  std::string body;
};

void PrintTo(const EscapeCase& c, std::ostream* out) {
  *out << c.comment;
}

class ErrorAnswerBody : public testing::TestWithParam<EscapeCase> {};

TEST_P(ErrorAnswerBody, EscapesMarkupAndKeepsEveryOtherByte) {
  EXPECT_EQ(http::ErrorAnswerBody(GetParam().message), GetParam().body);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorAnswerBody,
    testing::Values(
        EscapeCase{"real-world token stays as it is",
                   "Cannot open file \"/opt/ct/Xq3-tok_EN9\". No such file or directory",
                   "Cannot open file \"/opt/ct/Xq3-tok_EN9\". No such file or directory"},
        EscapeCase{"markup in a token", "Cannot open file \"/ct/<img src=x onerror=alert(1)>\".",
                   "Cannot open file \"/ct/&lt;img src=x onerror=alert(1)&gt;\"."},
        EscapeCase{"an ampersand, also one that starts a reference", "a&b &lt; &#60;",
                   "a&amp;b &amp;lt; &amp;#60;"},
        EscapeCase{"quotes and apostrophes stay", "\"'\"", "\"'\""},
        EscapeCase{"high, control and NUL bytes stay", "\xe9\x01\0?\r\n"s, "\xe9\x01\0?\r\n"s},
        EscapeCase{"empty", "", ""}));

}  // namespace

namespace {

// The room of an answer is taken before its header block is made, from this bound.
TEST(AnswerBytes, TheHeaderBlocksBoundIsNeverBelowTheBlock) {
  TIdHTTPResponseInfo plain;
  TIdHTTPResponseInfo echo;
  echo.BodyText = std::string(100000, 'b');
  echo.CustomHeaders.SetValue("Access-Control-Allow-Origin", std::string(62000, 'o'));
  echo.CustomHeaders.Add("X-Many: " + std::string(5000, 'm'));
  TIdHTTPResponseInfo failure;
  failure.SetStatusCode(500);
  failure.ContentType = "text/plain; a-very-long-media-type-parameter=" + std::string(300, 'p');
  failure.BodyText = "Cannot open file";
  TIdHTTPResponseInfo unavailable;
  unavailable.SetStatusCode(503);
  for (const TIdHTTPResponseInfo& response : {plain, echo, failure, unavailable}) {
    const TIdHTTPResponseInfo prepared = Prepared(response);
    EXPECT_GE(AnswerHeaderBlockBound(prepared), AnswerHeaderBlock(prepared, ExampleTime).size())
        << prepared.StatusCode();
  }
}

}  // namespace
