#include "os/native_path.h"

namespace os {

void AppendText(NativePath& path, std::string_view text) {
  path.append(text);
}

}  // namespace os
