/*
 * Gives a path as 8-bit text, expanded where the system can expand it and otherwise as given.
 */
#include "os/full_path.h"

#include "os/win32/code_page_text.h"
#include "os/win32/full_file_path.h"

namespace os {

std::string FullPath(const NativePath& path) {
  const Result<std::wstring> full = FullFilePath(path);
  return CodePageText(full ? *full : path);
}

}  // namespace os
