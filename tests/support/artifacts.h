#pragma once

#include <string>

namespace test_support {

// The path of `name` (a screenshot, say) in the build folder's test-artifacts/, which is made
// first, so that what a test saw outlives it.
std::string ArtifactPath(const std::string& name);

}  // namespace test_support
