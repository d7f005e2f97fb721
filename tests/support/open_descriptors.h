#pragma once

namespace test_support {

// How many descriptors the process has open.
int OpenDescriptorCount();

}  // namespace test_support
