#pragma once

#include <string>
#include <string_view>

namespace os {

// UTF-16 text in the system's ANSI code page, as the 8-bit ("A") calls would give it: a character
// that the code page lacks becomes its default character ("?").
std::string CodePageText(std::wstring_view text);

}  // namespace os
