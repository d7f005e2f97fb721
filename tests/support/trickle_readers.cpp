#include "tests/support/trickle_readers.h"

#include <errno.h>
#include <sys/socket.h>

#include <utility>

namespace test_support {

TrickleReaders::TrickleReaders(std::size_t count,
                               std::function<std::string(std::size_t index)> request,
                               MakeClient make_client)
    : request_(std::move(request)), make_client_(std::move(make_client)) {
  for (std::size_t i = 0; i < count; ++i) clients_.push_back(Ask(i));
  reader_ = std::thread([this] { Read(); });
}

TrickleReaders::~TrickleReaders() {
  Stop();
}

void TrickleReaders::Stop() {
  reading_ = false;
  if (reader_.joinable()) reader_.join();
}

std::unique_ptr<SocketClient> TrickleReaders::Ask(std::size_t index) const {
  std::unique_ptr<SocketClient> client = make_client_(index);
  const int buffer = ReceiveBufferBytes;
  setsockopt(client->Descriptor(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  if (client->Connect()) client->Send(request_(index));
  return client;
}

bool TrickleReaders::ReadWhatArrived(SocketClient& client) {
  if (!client.Connected()) return false;
  char buffer[ReadingBytes];
  const ssize_t received = recv(client.Descriptor(), buffer, sizeof buffer, MSG_DONTWAIT);
  return received > 0 || (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

void TrickleReaders::Read() {
  auto next = std::chrono::steady_clock::now();
  while (reading_.load()) {
    for (std::size_t i = 0; i < clients_.size() && reading_.load(); ++i) {
      if (ReadWhatArrived(*clients_[i])) continue;
      clients_[i] = Ask(i);
      ++renewed_;
    }
    next += ReadingInterval;
    while (reading_.load() && std::chrono::steady_clock::now() < next) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

}  // namespace test_support
