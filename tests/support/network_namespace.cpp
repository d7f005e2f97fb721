/*
 * Moves the process into a new network namespace and keeps the outcome in one static string, which
 * starts as a problem text so that a forgotten call never looks like success.
 */
#include "tests/support/network_namespace.h"

#include <errno.h>
#include <sched.h>

#include <cstring>

#include "tests/support/loopback.h"

namespace test_support {
namespace {

std::string& Problem() {
  static std::string problem = "network namespace not entered";
  return problem;
}

}  // namespace

std::string EnterOwnNetworkNamespace() {
  Problem() = unshare(CLONE_NEWNET) != 0
                  ? std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno)
                  : BringLoopbackUp();
  return Problem();
}

const std::string& NetworkNamespaceProblem() {
  return Problem();
}

}  // namespace test_support
