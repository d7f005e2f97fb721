#pragma once

#include <string>
#include <string_view>

namespace app {

// The application's title from its program file: the name without its folder, cut before its
// first "." (not its last), every character after the first lower-cased by the system's rules
// for the current code page; the first keeps its case. "SERVER.EXE" gives "Server",
// "NET.TOOL.EXE" gives "Net".
std::string ApplicationTitleFromFileName(std::string_view program_path);

}  // namespace app
