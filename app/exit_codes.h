#pragma once

namespace app {

// The program's exit codes, on every system.
inline constexpr int ExitServed = 0;   // ended by "Quit", a signal or the session; or answered
inline constexpr int ExitFailed = 1;   // could not start (the box said why)
inline constexpr int ExitMisused = 2;  // an argument it does not know (Linux)

}  // namespace app
