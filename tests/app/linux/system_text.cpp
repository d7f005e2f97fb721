#include "tests/app/system_text.h"

namespace app_test {

std::string SystemText(std::u8string_view text) {
  return {text.begin(), text.end()};
}

std::string SystemPath(std::string_view path) {
  return std::string(path);
}

std::string OwnModuleName() {
  return "app_tests";
}

}  // namespace app_test
