/*
 * Passes the bytes of text and paths on unchanged.
 */
#include "tests/toolkit/system_text.h"

namespace toolkit_test {

std::string SystemText(std::u8string_view text) {
  return {text.begin(), text.end()};
}

std::string SystemPath(std::string_view path) {
  return std::string(path);
}

}  // namespace toolkit_test
