#include "tests/support/artifacts.h"

#include <filesystem>

namespace test_support {

std::string ArtifactPath(const std::string& name) {
  std::filesystem::create_directories(CTRAY_TEST_ARTIFACTS);
  return std::string(CTRAY_TEST_ARTIFACTS) + "/" + name;
}

}  // namespace test_support
