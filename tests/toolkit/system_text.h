#pragma once

#include <string>
#include <string_view>

namespace toolkit_test {

// Text as the system hands it to the program: UTF-8 on Linux, the ANSI code page on Windows
// ("?" for a character that it lacks).
std::string SystemText(std::u8string_view text);

// A POSIX path as the system writes it: "/" becomes "\" on Windows.
std::string SystemPath(std::string_view path);

}  // namespace toolkit_test
