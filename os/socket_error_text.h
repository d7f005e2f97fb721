#pragma once

#include <string>

namespace os {

// A short English text for a socket error code (an errno value), whatever the process's locale;
// "Unknown error <code>" for a code the system does not know.
std::string SocketErrorText(int code);

}  // namespace os
