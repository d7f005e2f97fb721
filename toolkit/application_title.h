#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// The application's title from its program file: the name without its folder, cut before its
// first "." (not its last), every character after the first lower-cased by the system's own
// rules (see LowerCasedAfterFirst); the first keeps its case. "SERVER.EXE" gives "Server",
// "NET.TOOL.EXE" gives "Net".
std::string ApplicationTitleFromFileName(std::string_view program_path);

// Every character of `text` after the first, lower-cased: by Unicode's rules for the UTF-8 of
// Linux, by the ANSI code page's on Windows.
std::string LowerCasedAfterFirst(std::string_view text);

}  // namespace toolkit
