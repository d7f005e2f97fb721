#include "http/protocol/request_target.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace std::string_literals;

struct TargetCase {
  const char* comment;
  std::string target;
  std::string decoded_path;
};

void PrintTo(const TargetCase& c, std::ostream* out) {
  *out << c.comment;
}

class DecodedPath : public testing::TestWithParam<TargetCase> {};

TEST_P(DecodedPath, FollowsTheDecodingSteps) {
  const auto& c = GetParam();
  EXPECT_EQ(http::DecodedPathOf(c.target), c.decoded_path) << c.comment;
}

const std::string Prefix = "/.well-known/acme-challenge/";

INSTANTIATE_TEST_SUITE_P(
    Table, DecodedPath,
    testing::Values(
        TargetCase{"plain path", "/", "/"},
        TargetCase{"challenge path", Prefix + "tok_EN-1", Prefix + "tok_EN-1"},
        TargetCase{"query cut off", Prefix + "tok?x=1&y=2", Prefix + "tok"},
        TargetCase{"empty query cut off", "/a?", "/a"},
        TargetCase{"escaped token letters", Prefix + "%74%6F%6b", Prefix + "tok"},
        TargetCase{"escaped prefix slashes", "%2F.well-known%2facme-challenge%2Ftok",
                   Prefix + "tok"},
        TargetCase{"fragment dropped", Prefix + "tok#frag", Prefix + "tok"},
        TargetCase{"fragment before query", "/a#b?c", "/a"}, TargetCase{"star", "*", "*"},
        TargetCase{"star with query", "*?x", "*"},
        TargetCase{"star inside a path stays", "/*", "/*"},
        TargetCase{"high byte read as ? ends the path", "/ab?\xe9", "/ab"},
        TargetCase{"escaped high byte as UTF-8", "/%C3%A9", "/\xe9"},
        TargetCase{"escaped Latin-1 byte is not UTF-8", "/%E9", "/?"},
        TargetCase{"character above 255", "/%E2%82%AC", "/?"},
        TargetCase{"%u escape", "/%u0041", "/A"}, TargetCase{"%U escape", "/%U00e9", "/\xe9"},
        TargetCase{"%u above 255", "/%u20AC", "/?"},
        TargetCase{"%u lone surrogate", "/%uD800x", "/?x"},
        TargetCase{"%u surrogate pair", "/%uD83D%uDE00", "/??"},
        TargetCase{"invalid hex dropped with %", "/a%zzb", "/ab"},
        TargetCase{"half invalid hex dropped", "/a%4zb", "/ab"},
        TargetCase{"invalid %u dropped with %u", "/a%u00zzb", "/ab"},
        TargetCase{"truncated escape uses what is there", "/a%4", "/a\x04"},
        TargetCase{"truncated %u uses what is there", "/a%u41", "/aA"},
        TargetCase{"lone % at the end gives nothing", "/a%", "/a"},
        TargetCase{"lone %u at the end gives nothing", "/a%u", "/a"},
        TargetCase{"escape cut by the last slash", "/a%2/b", "/ab"},
        TargetCase{"escape cut by the last slash differs from whole", "/a%/b", "/ab"},
        TargetCase{"plus stays", "/a+b%2B", "/a+b+"},
        TargetCase{"escaped NUL kept", "/a%00b", "/a\0b"s},
        TargetCase{"escaped dot segments kept", "/%2e%2E/x", "/../x"},
        TargetCase{"dot segments kept", "/a/../b/./c", "/a/../b/./c"},
        TargetCase{"backslash becomes slash", "\\a\\b", "/a/b"},
        TargetCase{"escaped backslash kept", "/a%5Cb", "/a\\b"},
        TargetCase{"backslash after # is dropped anyway", "/a#\\b", "/a"},
        TargetCase{"backslash before colon kept", "\\a:\\b", "\\a:/b"},
        TargetCase{"two slashes after colon kept", "x:\\\\h\\p", "x:\\\\h/p"},
        TargetCase{"absolute form", "http://example.org/a/b", "/a/b"},
        TargetCase{"absolute form without path", "http://example.org", "/"},
        TargetCase{"absolute form with slash only", "http://example.org/", "/"},
        TargetCase{"absolute form with backslashes", "http:\\\\host\\a", "http:\\\\host/a"},
        TargetCase{"absolute form with query", "http://h/.well-known/x?y", "/.well-known/x"},
        TargetCase{"absolute form with escapes", "HTTP://h/%41", "/A"},
        TargetCase{"no scheme before ://", "/a://b/c", "/a://b/c"},
        TargetCase{"no slash at all", "abc", "abc"},
        TargetCase{"invalid UTF-8 lead bytes", "/%FF%C0%AF", "/???"},
        TargetCase{"overlong three-byte form", "/%E0%80%AF", "/???"},
        TargetCase{"sequence cut short", "/%C3", "/?"},
        TargetCase{"sequence cut by the slash split", "/%C3/%A9", "/?/?"}));

TEST(TargetQuery, IsTheTextAfterTheFirstQuestionMark) {
  EXPECT_EQ(http::TargetQuery("/a?b=1?c"), "b=1?c");
  EXPECT_EQ(http::TargetQuery("/a"), "");
  EXPECT_EQ(http::TargetQuery("/a?"), "");
}

}  // namespace
