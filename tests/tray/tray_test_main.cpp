// The tray tests run the program on port 80, so the whole test process first moves into a network
// namespace of its own (with its own loopback); everything it starts inherits it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "tests/support/network_namespace.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) {
    if (const std::string problem = test_support::EnterOwnNetworkNamespace(); !problem.empty()) {
      std::fprintf(stderr, "cannot enter a network namespace of our own (%s; run as root)\n",
                   problem.c_str());
      return 1;
    }
  }
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
