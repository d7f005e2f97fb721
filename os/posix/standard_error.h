#pragma once

#include <string_view>

namespace os {

// Writes `line` to standard error in one write(2) call, unbuffered, so that lines written by
// many threads at once never mix: a pipe keeps a write of up to PIPE_BUF (4096) bytes whole, and
// so does the journal's stream. Only what the system left unwritten goes in a further call. A
// failure loses the line.
void WriteWholeLineToStandardError(std::string_view line) noexcept;

// A reader of standard error that goes away (the end of a pipe, a stopped journal) makes a
// write fail instead of ending the program with SIGPIPE. Call it before any thread is started.
void SurviveAClosedStandardError();

}  // namespace os
