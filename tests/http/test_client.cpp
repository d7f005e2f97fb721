#include "test_client.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace http_test {

namespace {

void SetTimeouts(int fd, int timeout_ms) {
  timeval time{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &time, sizeof time);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time);
}

}  // namespace

TestClient::TestClient(std::uint16_t port, const char* ip, int timeout_ms) {
  sockaddr_storage address{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (inet_pton(AF_INET, ip, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, ip, &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
  } else {
    return;
  }
  fd_ = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  SetTimeouts(fd_, timeout_ms);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) Close();
}

TestClient::~TestClient() {
  Close();
}

void TestClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool TestClient::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string TestClient::ReadExactly(std::size_t count) {
  std::string bytes;
  saw_end_ = saw_reset_ = timed_out_ = false;
  char buffer[16384];
  while (bytes.size() < count) {
    const ssize_t received = recv(fd_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
    if (received > 0) {
      bytes.append(buffer, static_cast<std::size_t>(received));
      continue;
    }
    if (received == 0) {
      saw_end_ = true;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      timed_out_ = true;
    } else if (errno == EINTR) {
      continue;
    } else {
      saw_reset_ = true;
    }
    break;
  }
  return bytes;
}

std::string TestClient::ReadAll() {
  return ReadExactly(static_cast<std::size_t>(-1));
}

bool TestClient::ClosedWithin(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left)) <= 0) return false;
    const ssize_t received = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received == 0) return true;
    if (received < 0 && errno != EAGAIN && errno != EINTR) return true;
  }
}

std::string Exchange(std::uint16_t port, std::string_view request) {
  TestClient client(port);
  if (!client.Connected() || !client.Send(request)) return "<no connection>";
  return client.ReadAll();
}

int OpenDescriptorCount() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int count = 0;
  while (readdir(folder) != nullptr) ++count;
  closedir(folder);
  return count;
}

}  // namespace http_test
