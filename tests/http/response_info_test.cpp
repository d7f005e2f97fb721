#include <gtest/gtest.h>

#include "http/id_exception.h"
#include "http/protocol/id_http_response_info.h"

namespace {

struct PhraseCase {
  int code;
  const char* phrase;
};

class ResponsePhrase : public testing::TestWithParam<PhraseCase> {};

TEST_P(ResponsePhrase, StatusCodeSetsItsReasonPhrase) {
  http::TIdHTTPResponseInfo response;
  response.SetStatusCode(GetParam().code);
  EXPECT_EQ(response.StatusCode(), GetParam().code);
  EXPECT_EQ(response.ResponseText(), GetParam().phrase);
}

INSTANTIATE_TEST_SUITE_P(Table, ResponsePhrase,
                         testing::Values(PhraseCase{200, "OK"}, PhraseCase{400, "Bad Request"},
                                         PhraseCase{404, "Not Found"},
                                         PhraseCase{411, "Length Required"},
                                         PhraseCase{417, "Expectation Failed"},
                                         PhraseCase{500, "Internal Server Error"},
                                         PhraseCase{299, "Unknown Response Code"},
                                         PhraseCase{0, "Unknown Response Code"},
                                         PhraseCase{-1, "Unknown Response Code"}));

TEST(ResponseInfo, StartsAsOkWithNothingElse) {
  http::TIdHTTPResponseInfo response;
  EXPECT_EQ(response.StatusCode(), 200);
  EXPECT_EQ(response.ResponseText(), "OK");
  EXPECT_TRUE(response.BodyText.empty());
  EXPECT_TRUE(response.CustomHeaders.Empty());
}

TEST(Exceptions, MessagesAreExact) {
  EXPECT_STREQ(http::EIdCouldNotBindSocket().what(),
               "Could not bind socket. Address and port are already in use.");
  EXPECT_STREQ(http::EIdSocketError(98).what(), "Socket Error # 98\r\nAddress already in use");
  EXPECT_EQ(http::EIdSocketError(98).LastError(), 98);
}

[[gnu::noinline]] const void* RaiseAndCatch() {
  try {
    throw http::EIdSocketError(13);
  } catch (const http::EIdException& e) {
    return e.RaiseAddress();
  }
}

TEST(Exceptions, RaiseAddressLiesInTheRaisingCode) {
  const auto* address = static_cast<const char*>(RaiseAndCatch());
  const auto* begin = reinterpret_cast<const char*>(&RaiseAndCatch);
  // The functions' order in the text section is the compiler's, so bound the distance only.
  EXPECT_GT(address, begin);
  EXPECT_LT(address, begin + 4096);
}

}  // namespace
