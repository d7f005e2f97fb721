// challenge-tray: answers ACME HTTP-01 challenges on port 80 from the files beside its program
// file, with no window of its own on the screen.

#include <windows.h>

#include <cstdlib>

#include "app/run_program.h"

// Nothing to prepare here: the program's file carries its icon, and the session's end reaches
// the application window.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return app::RunProgram(__argc, __argv);
}
