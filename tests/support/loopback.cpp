/*
 * Talks to the kernel about the loopback interface: one function switches it on through ioctl
 * calls on a throwaway socket, the other looks for ::1 in the kernel's address list.
 */
#include "tests/support/loopback.h"

#include <errno.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace test_support {
namespace {

// Reads errno, so it must run right after the failing call, before close().
std::string Failed(const char* step) {
  return std::string(step) + ": " + std::strerror(errno);
}

}  // namespace

std::string BringLoopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failed("socket");
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string problem;
  if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    problem = Failed("SIOCGIFFLAGS lo");
  } else {
    // The flags read above are kept and only these two added.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) problem = Failed("SIOCSIFFLAGS lo");
  }
  close(fd);
  return problem;
}

bool HasIPv6Loopback() {
  std::ifstream addresses("/proc/net/if_inet6");
  std::string line;
  while (std::getline(addresses, line)) {
    if (line.rfind("00000000000000000000000000000001", 0) == 0) return true;
  }
  return false;
}

}  // namespace test_support
