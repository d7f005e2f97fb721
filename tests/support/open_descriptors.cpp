/*
 * Counts the entries of /proc/self/fd, or gives -1 when that folder cannot be opened.
 */
#include "tests/support/open_descriptors.h"

#include <dirent.h>

namespace test_support {

int OpenDescriptorCount() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int count = 0;
  while (readdir(folder) != nullptr) ++count;
  closedir(folder);
  return count;
}

}  // namespace test_support
