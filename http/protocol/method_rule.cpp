/*
 * Chooses the method, override first, and derives the two flags: HEAD sets both, GET and POST only
 * calls_handler, another method neither.
 */
#include "http/protocol/method_rule.h"

#include "http/protocol/ascii_text.h"

namespace http {

MethodRule RuleForMethod(std::string_view command, std::string_view override_value) {
  const std::string_view method = override_value.empty() ? command : override_value;
  MethodRule rule;
  rule.head = EqualsIgnoringCase(method, "HEAD");
  rule.calls_handler =
      rule.head || EqualsIgnoringCase(method, "GET") || EqualsIgnoringCase(method, "POST");
  return rule;
}

}  // namespace http
