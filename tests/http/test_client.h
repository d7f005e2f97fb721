#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace http_test {

// A blocking TCP client for loopback tests. Every read and write is bounded by a time-out, so a
// server that misbehaves fails a test instead of hanging it.
class TestClient {
 public:
  static constexpr int DefaultTimeoutMs = 5000;

  explicit TestClient(std::uint16_t port, const char* ip = "127.0.0.1",
                      int timeout_ms = DefaultTimeoutMs);
  ~TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  bool Send(std::string_view bytes);
  // Everything until the server closes, a reset, or the time-out.
  std::string ReadAll();
  // Exactly `count` bytes, or fewer when the connection ends or times out first.
  std::string ReadExactly(std::size_t count);
  // How the last read ended.
  bool SawEnd() const { return saw_end_; }
  bool SawReset() const { return saw_reset_; }
  bool TimedOut() const { return timed_out_; }
  // Whether the server has closed the connection within `timeout_ms` (data before the end is
  // dropped).
  bool ClosedWithin(int timeout_ms);
  void Close();

 private:
  int fd_ = -1;
  bool saw_end_ = false;
  bool saw_reset_ = false;
  bool timed_out_ = false;
};

// One request, the whole answer.
std::string Exchange(std::uint16_t port, std::string_view request);

// How many descriptors the process has open.
int OpenDescriptorCount();

}  // namespace http_test
