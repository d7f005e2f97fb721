#pragma once

#include <string_view>

namespace http {

// A client may name the method in this header instead of the request line.
inline constexpr std::string_view MethodOverrideHeader = "X-HTTP-Method-Override";

// How a request is served, going by its method.
struct MethodRule {
  bool calls_handler = false;  // HEAD, GET and POST reach the handler; the rest get 200, no body
  bool head = false;           // the answer leaves out its body (RFC 9110, section 9.3.2)
};

// The rule for a request whose request line names `command` and whose MethodOverrideHeader has
// the value `override_value` (empty when absent): the override wins when it is not empty. Methods
// compare without regard to case. Pure; no I/O.
MethodRule RuleForMethod(std::string_view command, std::string_view override_value);

}  // namespace http
