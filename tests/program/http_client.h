#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace program_test {

constexpr std::uint16_t HttpPort = 80;

// A connected TCP socket to ip:port ("127.0.0.1", "::1"), closed with the object.
class TClientConnection {
 public:
  TClientConnection(const std::string& ip, std::uint16_t port);
  ~TClientConnection();
  TClientConnection(const TClientConnection&) = delete;
  TClientConnection& operator=(const TClientConnection&) = delete;

  bool Connected() const { return fd_ >= 0; }
  bool Send(const std::string& bytes) const;
  // Everything until the peer closes; nothing when it did not close within the limit.
  std::optional<std::string> ReadToClose(std::chrono::milliseconds limit) const;

 private:
  int fd_ = -1;
};

// One GET request for the path; the whole answer, or nothing when it could not be had in time.
std::optional<std::string> Fetch(const std::string& ip, const std::string& path);

// Tries to connect until it works or the limit passes.
bool WaitUntilListening(const std::string& ip, std::chrono::milliseconds limit);

// A listening socket of our own on all IPv4 addresses, to hold a port.
class TPortHolder {
 public:
  explicit TPortHolder(std::uint16_t port);
  ~TPortHolder();
  TPortHolder(const TPortHolder&) = delete;
  TPortHolder& operator=(const TPortHolder&) = delete;
  bool Holding() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool HasIPv6Loopback();

}  // namespace program_test
