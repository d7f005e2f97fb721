#pragma once

#include <string>

namespace responder {

// The folder whose files answer challenges: the folder of the program's executable. Read anew on
// every call, so that it follows the program when its file is moved. It keeps its final
// separator, so a token can follow it directly. Throws EFileError (challenge_file.h) when the
// system cannot name the program's file.
std::string ChallengeFolder();

}  // namespace responder
