/*
 * Copies a file byte for byte into a string through its stream buffer.
 */
#include "tests/support/read_file.h"

#include <fstream>
#include <sstream>

namespace test_support {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace test_support
