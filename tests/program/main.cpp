#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

#include "tests/support/network_namespace.h"

// Every test process (CTest runs each test in its own) gets a network namespace of its own, so
// the tests may run side by side, each with its own port 80.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::signal(SIGPIPE, SIG_IGN);
  if (const std::string problem = test_support::EnterOwnNetworkNamespace(); !problem.empty()) {
    std::cerr << "No network namespace of our own (" << problem << "): program tests skip.\n";
  }
  return RUN_ALL_TESTS();
}
