#include "responder/challenge_folder.h"

#include "os/error_text.h"
#include "os/executable_path.h"
#include "os/path_parts.h"
#include "responder/challenge_file.h"

namespace responder {

std::string ChallengeFolder() {
  const os::Result<std::string> executable = os::ExecutablePath();
  if (!executable) {
    throw EFileError("Cannot find the program's own file. " + os::ErrorText(executable.Failure()),
                     executable.Failure());
  }
  return std::string(os::FolderOf(*executable));
}

}  // namespace responder
