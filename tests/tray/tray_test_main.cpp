// The tray tests run the program on port 80, so the whole test process first moves into a network
// namespace of its own (with its own loopback); everything it starts inherits it.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

namespace {

bool EnterOwnNetworkNamespace() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return up;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests) && !EnterOwnNetworkNamespace()) {
    std::fprintf(stderr, "cannot enter a network namespace of our own (run as root)\n");
    return 1;
  }
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
