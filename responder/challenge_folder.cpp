#include "responder/challenge_folder.h"

#include <utility>

#include "os/error_text.h"
#include "os/executable_path.h"
#include "responder/challenge_file.h"

namespace responder {

os::NativePath ChallengeFolder() {
  os::Result<os::NativePath> folder = os::ExecutableFolder();
  if (!folder) {
    throw EFileError("Cannot find the program's own file. " + os::ErrorText(folder.Failure()));
  }
  return std::move(*folder);
}

}  // namespace responder
