#include "responder/challenge_folder.h"

#include "os/error_text.h"
#include "os/executable_path.h"
#include "os/path_parts.h"
#include "responder/challenge_file.h"

namespace responder {

std::string ChallengeFolder() {
  os::Result<std::string> executable = os::ExecutablePath();
  if (!executable) {
    throw EFileError("Cannot find the program's own file. " + os::ErrorText(executable.Failure()),
                     executable.Failure());
  }
  // The folder is where the path starts: cut in place, the room left takes the token later.
  std::string folder = std::move(*executable);
  folder.resize(os::FolderOf(folder).size());
  return folder;
}

}  // namespace responder
