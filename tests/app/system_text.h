#pragma once

#include <string>
#include <string_view>

namespace app_test {

// Text as the system hands it to the program: UTF-8 on Linux, the ANSI code page on Windows
// ("?" for a character that it lacks).
std::string SystemText(std::u8string_view text);

// A POSIX path as the system writes it: "/" becomes "\" on Windows.
std::string SystemPath(std::string_view path);

// The test program's own module as failure reports name it: "app_tests", or "app_tests.exe" on
// Windows.
std::string OwnModuleName();

}  // namespace app_test
