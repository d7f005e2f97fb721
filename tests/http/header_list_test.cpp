#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "http/protocol/id_header_list.h"

namespace {

using http::TIdHeaderList;

TIdHeaderList ListOf(const std::vector<std::string>& lines) {
  TIdHeaderList list;
  for (const auto& line : lines) list.Add(line);
  return list;
}

struct LookupCase {
  const char* comment;
  std::vector<std::string> lines;
  const char* name;
  const char* expected;
};

void PrintTo(const LookupCase& c, std::ostream* out) {
  *out << c.comment;
}

class HeaderListLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(HeaderListLookup, ValueFollowsTheLookupRules) {
  const auto& c = GetParam();
  EXPECT_EQ(ListOf(c.lines).Value(c.name), c.expected) << c.comment;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeaderListLookup,
    testing::Values(
        LookupCase{"plain line", {"Host: example.org"}, "Host", "example.org"},
        LookupCase{"name compared without case", {"hOsT: a"}, "HOST", "a"},
        LookupCase{"first of several wins", {"Origin: a", "Origin: b"}, "origin", "a"},
        LookupCase{"missing name gives empty", {"Host: a"}, "Origin", ""},
        LookupCase{"empty list", {}, "Host", ""},
        LookupCase{"value after the first colon only", {"X: a:b: c"}, "X", "a:b: c"},
        LookupCase{"name is untrimmed", {"Host : a"}, "Host", ""},
        LookupCase{"untrimmed name matches itself", {"Host : a"}, "Host ", "a"},
        LookupCase{"value trimmed of controls and blanks", {"X:\t \x01 v \x1f"}, "X", "v"},
        LookupCase{"high bytes are not trimmed", {"X: \xe9v\xe9 "}, "X", "\xe9v\xe9"},
        LookupCase{"empty value", {"X:"}, "X", ""},
        LookupCase{"line without colon has empty name", {"no colon", "Y: 1"}, "", ""},
        LookupCase{"continuation joined with one blank", {"X: a ", "   b  "}, "X", "a b"},
        LookupCase{"tab continuation", {"X: a", "\tb", " c"}, "X", "a b c"},
        LookupCase{"continuation of an empty value", {"X:", " b"}, "X", "b"},
        LookupCase{"empty continuation adds nothing visible", {"X: a", " ", " b"}, "X", "a b"},
        LookupCase{"trailing empty continuation trimmed", {"X: a", " \t"}, "X", "a"},
        LookupCase{"continuation stops at next header", {"X: a", "Y: b", " c"}, "X", "a"},
        LookupCase{"continuation of the other header", {"X: a", "Y: b", " c"}, "Y", "b c"}));

struct SetCase {
  const char* comment;
  std::vector<std::string> lines;
  const char* name;
  const char* value;
  std::vector<std::string> expected;
};

void PrintTo(const SetCase& c, std::ostream* out) {
  *out << c.comment;
}

class HeaderListSetValue : public testing::TestWithParam<SetCase> {};

TEST_P(HeaderListSetValue, LinesFollowTheAssignmentRules) {
  const auto& c = GetParam();
  auto list = ListOf(c.lines);
  list.SetValue(c.name, c.value);
  EXPECT_EQ(list.Lines(), c.expected) << c.comment;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeaderListSetValue,
    testing::Values(
        SetCase{"append to empty list", {}, "A", "1", {"A: 1"}},
        SetCase{"append at the end", {"A: 1"}, "B", "2", {"A: 1", "B: 2"}},
        SetCase{"replace in place", {"A: 1", "B: 2", "C: 3"}, "b", "x", {"A: 1", "b: x", "C: 3"}},
        SetCase{"replace first only", {"A: 1", "A: 2"}, "A", "x", {"A: x", "A: 2"}},
        SetCase{"replace drops continuations",
                {"A: 1", " more", "\tmore", "B: 2"},
                "A",
                "x",
                {"A: x", "B: 2"}},
        SetCase{"delete with empty value", {"A: 1", "B: 2"}, "A", "", {"B: 2"}},
        SetCase{
            "delete takes continuations", {"A: 1", " c", "B: 2", " d"}, "a", "", {"B: 2", " d"}},
        SetCase{"delete first only", {"A: 1", "A: 2"}, "A", "", {"A: 2"}},
        SetCase{"delete missing does nothing", {"A: 1"}, "B", "", {"A: 1"}},
        SetCase{"value written unchanged", {}, "A", " v ", {"A:  v "}}));

TEST(HeaderList, LinesAreKeptAsAdded) {
  const auto list = ListOf({"A: 1", " folded", "odd line"});
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Lines()[1], " folded");
}

}  // namespace
