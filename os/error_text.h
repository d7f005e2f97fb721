#pragma once

#include <string>

namespace os {

// The system's text for an errno value, in the language of the current locale, with every
// trailing character of code 32 or less and every trailing period removed ("No such file or
// directory"). Empty when the system has no text for the value.
std::string ErrorText(int error_code);

}  // namespace os
