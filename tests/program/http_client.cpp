#include "tests/program/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

namespace program_test {
namespace {

constexpr auto FetchLimitMs = std::chrono::milliseconds(5000);
constexpr auto RetryIntervalMs = std::chrono::milliseconds(50);

int ConnectedSocket(const std::string& ip, std::uint16_t port) {
  sockaddr_storage address{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
  } else {
    return -1;
  }
  const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TClientConnection::TClientConnection(const std::string& ip, std::uint16_t port)
    : fd_(ConnectedSocket(ip, port)) {}

TClientConnection::~TClientConnection() {
  if (fd_ >= 0) close(fd_);
}

bool TClientConnection::Send(const std::string& bytes) const {
  return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::optional<std::string> TClientConnection::ReadToClose(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string received;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd wanted{fd_, POLLIN, 0};
    if (poll(&wanted, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) return received;  // closed (or reset): the peer is done with it
    received.append(buffer, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> Fetch(const std::string& ip, const std::string& path) {
  const TClientConnection connection(ip, HttpPort);
  if (!connection.Connected()) return std::nullopt;
  if (!connection.Send("GET " + path + " HTTP/1.1\r\nHost: test\r\n\r\n")) return std::nullopt;
  return connection.ReadToClose(FetchLimitMs);
}

bool WaitUntilListening(const std::string& ip, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (TClientConnection(ip, HttpPort).Connected()) return true;
    std::this_thread::sleep_for(RetryIntervalMs);
  }
  return false;
}

TPortHolder::TPortHolder(std::uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // Connections of earlier tests may linger in TIME_WAIT on the port; a listener still blocks.
  const int on = 1;
  if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (fd_ >= 0 && (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                   listen(fd_, 1) != 0)) {
    close(fd_);
    fd_ = -1;
  }
}

TPortHolder::~TPortHolder() {
  if (fd_ >= 0) close(fd_);
}

bool HasIPv6Loopback() {
  std::ifstream addresses("/proc/net/if_inet6");
  std::string line;
  while (std::getline(addresses, line)) {
    if (line.rfind("00000000000000000000000000000001", 0) == 0) return true;
  }
  return false;
}

}  // namespace program_test
