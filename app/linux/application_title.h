#pragma once

#include <QString>

namespace app {

// The application's title from its program file: the name without its folder, cut before its
// first "." (not its last), every character after the first lower-cased; the first keeps its
// case. "SERVER.EXE" gives "Server", "NET.TOOL.EXE" gives "Net".
QString ApplicationTitleFromFileName(const QString& program_path);

}  // namespace app
