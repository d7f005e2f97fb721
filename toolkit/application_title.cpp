#include "toolkit/application_title.h"

#include "os/path_parts.h"

namespace toolkit {

std::string ApplicationTitleFromFileName(std::string_view program_path) {
  const std::string_view name = os::FileNameOf(program_path);
  return LowerCasedAfterFirst(name.substr(0, name.find('.')));
}

}  // namespace toolkit
