#pragma once

#include "os/native_path.h"

namespace responder {

// The folder whose files answer challenges: the folder of the program's executable, as the file
// calls take it (any length, any name). Read anew on every call, so that it follows the program
// when its file is moved. It keeps its final separator, so a token can follow it directly.
// Throws EFileError (challenge_file.h) when the system cannot name the program's file.
os::NativePath ChallengeFolder();

}  // namespace responder
