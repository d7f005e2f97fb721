#include "tests/program/network_namespace.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace program_test {
namespace {

std::string Failed(const char* step) {
  return std::string(step) + ": " + std::strerror(errno);
}

std::string BringLoopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failed("socket");
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string problem;
  if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    problem = Failed("SIOCGIFFLAGS lo");
  } else {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) problem = Failed("SIOCSIFFLAGS lo");
  }
  close(fd);
  return problem;
}

std::string& Problem() {
  static std::string problem = "network namespace not entered";
  return problem;
}

}  // namespace

std::string EnterOwnNetworkNamespace() {
  Problem() = unshare(CLONE_NEWNET) != 0 ? Failed("unshare(CLONE_NEWNET)") : BringLoopbackUp();
  return Problem();
}

const std::string& NetworkNamespaceProblem() {
  return Problem();
}

}  // namespace program_test
