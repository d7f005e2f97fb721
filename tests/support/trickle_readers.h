#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/socket_client.h"

namespace test_support {

// Clients that ask for a large answer and then read about a segment of it once a second: with a
// small receive buffer their answers keep flowing, slowly, and never stall. Each one that the
// server closes, or that has had all of its answer, asks again on a new connection at the next
// reading, until they are stopped.
class TrickleReaders {
 public:
  static constexpr std::chrono::milliseconds ReadingInterval{1000};
  static constexpr int ReceiveBufferBytes = 4096;
  static constexpr std::size_t ReadingBytes = 1500;

  // A connection not yet made, ready for Connect(): the readers set its receive buffer first.
  using MakeClient = std::function<std::unique_ptr<SocketClient>(std::size_t index)>;

  // Connects `count` readers one after the other, each sending `request(index)`.
  TrickleReaders(std::size_t count, std::function<std::string(std::size_t index)> request,
                 MakeClient make_client);
  ~TrickleReaders();
  TrickleReaders(const TrickleReaders&) = delete;
  TrickleReaders& operator=(const TrickleReaders&) = delete;

  // Returns once the readers' thread has ended; their connections stay open.
  void Stop();
  // How many connections have asked anew since the start.
  std::size_t Renewed() const { return renewed_.load(); }

 private:
  std::unique_ptr<SocketClient> Ask(std::size_t index) const;
  // Whether the client is still receiving its answer.
  static bool ReadWhatArrived(SocketClient& client);
  void Read();

  std::function<std::string(std::size_t)> request_;
  MakeClient make_client_;
  std::vector<std::unique_ptr<SocketClient>> clients_;
  std::atomic<bool> reading_{true};
  std::atomic<std::size_t> renewed_{0};
  std::thread reader_;
};

}  // namespace test_support
