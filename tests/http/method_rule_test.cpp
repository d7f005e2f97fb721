#include "http/protocol/method_rule.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct MethodCase {
  const char* command;
  const char* override_value;
  bool calls_handler;
  bool head;
};

void PrintTo(const MethodCase& c, std::ostream* out) {
  *out << '"' << c.command << "\" override \"" << c.override_value << '"';
}

class MethodRule : public testing::TestWithParam<MethodCase> {};

TEST_P(MethodRule, DecidesWhetherTheHandlerRunsAndTheBodyGoes) {
  const MethodCase& c = GetParam();
  const http::MethodRule rule = http::RuleForMethod(c.command, c.override_value);
  EXPECT_EQ(rule.calls_handler, c.calls_handler);
  EXPECT_EQ(rule.head, c.head);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MethodRule,
    testing::Values(
        // Only HEAD, GET and POST reach the handler.
        MethodCase{"GET", "", true, false}, MethodCase{"HEAD", "", true, true},
        MethodCase{"POST", "", true, false}, MethodCase{"OPTIONS", "", false, false},
        MethodCase{"PUT", "", false, false}, MethodCase{"DELETE", "", false, false},
        MethodCase{"CONNECT", "", false, false}, MethodCase{"BREW", "", false, false},
        // Case does not count, by ASCII rules alone.
        MethodCase{"get", "", true, false}, MethodCase{"hEaD", "", true, true},
        MethodCase{"GETS", "", false, false}, MethodCase{"GE", "", false, false},
        // A non-empty override wins over the request line, both ways.
        MethodCase{"PUT", "GET", true, false}, MethodCase{"GET", "DELETE", false, false},
        MethodCase{"GET", "head", true, true}, MethodCase{"HEAD", "GET", true, false},
        MethodCase{"OPTIONS", "post", true, false}));

}  // namespace
