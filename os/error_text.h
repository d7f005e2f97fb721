#pragma once

#include <string>

#include "os/error.h"

namespace os {

// The system's text for an error, in the language of the current locale, with every trailing
// character of code 32 or less and every trailing period removed ("No such file or directory").
// Empty when the system has no text for the code.
std::string ErrorText(Error error);

// A short English text for a socket error, whatever the process's locale; "Unknown error <code>"
// for a code the system does not know.
std::string SocketErrorText(Error error);

}  // namespace os
