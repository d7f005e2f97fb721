#include "http/id_http_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "http/answer_writer.h"
#include "http/ascii_text.h"
#include "http/id_exception.h"
#include "http/request_reader.h"
#include "os/socket.h"
#include "os/thread.h"

namespace http {

namespace {

constexpr int AcceptSliceMs = 250;
// After the process ran out of descriptors, waiting connections would wake the listener at once.
constexpr int AcceptShortagePauseMs = 50;
constexpr int DefaultListenQueue = 15;
// A refused request may still be arriving; reading it away for a moment before closing lets the
// client see the bare answer instead of a reset.
constexpr std::size_t RefusalDrainMaxBytes = 256 * 1024;
constexpr int RefusalDrainMaxMs = 1000;
#ifdef CTRAY_SANITIZED_BUILD
constexpr std::size_t ConnectionStackBytes = 1024 * 1024;
#else
// Small stacks keep thousands of idle connections cheap; serving a request needs far less.
constexpr std::size_t ConnectionStackBytes = 64 * 1024;
#endif
constexpr const char* UnknownFailureMessage = "The request handler failed.";

std::int64_t UnixSecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class SocketSource : public ByteSource {
 public:
  explicit SocketSource(int fd) : fd_(fd) {}
  std::size_t Receive(char* buffer, std::size_t size) override {
    return os::Receive(fd_, buffer, size);
  }
  bool SendInterim(std::string_view bytes) override { return os::SendAll(fd_, bytes); }

 private:
  int fd_;
};

void WriteAnswer(int fd, TIdHTTPResponseInfo& response, bool head_request) {
  PrepareAnswer(response);
  const std::string header_block = AnswerHeaderBlock(response, UnixSecondsNow());
  const bool with_body = AnswerCarriesBody(response, head_request);
  os::SendAll(fd, header_block,
              with_body ? std::string_view(response.BodyText) : std::string_view());
}

void DrainRefusedRequest(int fd) {
  os::ShutdownSending(fd);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(RefusalDrainMaxMs);
  char buffer[ReadBufferBytes];
  std::size_t drained = 0;
  while (drained < RefusalDrainMaxBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || !os::WaitReadable(fd, static_cast<int>(left))) return;
    const std::size_t received = os::Receive(fd, buffer, sizeof buffer);
    if (received == 0) return;
    drained += received;
  }
}

}  // namespace

class TIdHTTPServer::Impl {
 public:
  ~Impl() {
    if (active_) Stop();
  }

  void SetActive(bool active) {
    if (loading_) {
      active_when_loaded_ = active;
      return;
    }
    if (active == active_) return;
    if (active) {
      Start();
      active_ = true;
    } else {
      Stop();
      active_ = false;
    }
  }

  void Loaded() {
    if (!loading_) return;
    loading_ = false;
    if (active_when_loaded_) SetActive(true);
  }

  std::vector<TIdSocketHandle> ListeningAddresses() const {
    std::vector<TIdSocketHandle> addresses;
    std::lock_guard lock(listeners_mutex_);
    for (const auto& listener : listeners_) {
      TIdSocketHandle address;
      if (os::LocalAddress(listener->fd, address.IP, address.Port) == 0) {
        addresses.push_back(address);
      }
    }
    return addresses;
  }

  std::uint16_t default_port_ = 80;
  std::vector<TIdSocketHandle> bindings_;
  int listen_queue_ = DefaultListenQueue;
  int maximum_header_line_count_ = DefaultMaximumHeaderLineCount;
  TIdHTTPCommandEvent on_command_get_;
  bool active_ = false;
  bool loading_ = false;
  bool active_when_loaded_ = false;

 private:
  struct Listener {
    int fd = -1;
    std::thread thread;
  };

  // One accepted connection; its thread owns it, the list only lets a stop reach its socket.
  struct Connection {
    int fd;
    os::SocketAddress peer;
    Impl* server;
    bool restore_priority;
    int priority;
    Connection* previous = nullptr;
    Connection* next = nullptr;
  };

  std::vector<TIdSocketHandle> EffectiveBindings() const {
    std::vector<TIdSocketHandle> bindings = bindings_;
    if (bindings.empty()) {
      bindings.push_back({"0.0.0.0", 0});
      if (os::Ipv6Available()) bindings.push_back({"::", 0});
    }
    for (auto& binding : bindings) {
      if (binding.Port == 0) binding.Port = default_port_;
    }
    return bindings;
  }

  void Start() {
    std::vector<int> sockets;
    const auto close_unlistened = [&sockets](std::size_t from) {
      for (std::size_t i = from; i < sockets.size(); ++i) os::Close(sockets[i]);
    };
    for (const auto& binding : EffectiveBindings()) {
      int fd = -1;
      bool bind_failed = false;
      const int error = os::OpenBoundSocket(binding.IP, binding.Port, fd, bind_failed);
      if (error != 0) {
        close_unlistened(0);
        if (bind_failed) throw EIdCouldNotBindSocket();
        throw EIdSocketError(error);
      }
      sockets.push_back(fd);
    }
    stopping_.store(false);
    std::size_t next = 0;
    try {
      for (; next < sockets.size(); ++next) {
        if (const int error = os::Listen(sockets[next], listen_queue_); error != 0) {
          throw EIdSocketError(error);
        }
        auto listener = std::make_unique<Listener>();
        listener->fd = sockets[next];
        listener->thread = std::thread(&Impl::ListenLoop, this, listener->fd);
        std::lock_guard lock(listeners_mutex_);
        listeners_.push_back(std::move(listener));
      }
    } catch (...) {
      close_unlistened(next);
      Stop();
      throw;
    }
  }

  void Stop() {
    stopping_.store(true);
    StopListeners();
    std::unique_lock lock(connections_mutex_);
    // Each connection thread closes its own socket; shutting it down here only wakes the thread,
    // so no descriptor is closed under a thread that still uses it.
    for (Connection* c = connections_; c != nullptr; c = c->next) os::ShutdownBoth(c->fd);
    connections_ended_.wait(lock, [this] { return connection_threads_ == 0; });
  }

  void StopListeners() {
    std::vector<std::unique_ptr<Listener>> listeners;
    {
      std::lock_guard lock(listeners_mutex_);
      listeners.swap(listeners_);
    }
    // Shutting a listening socket down wakes its thread at once instead of after its slice.
    for (const auto& listener : listeners) os::ShutdownBoth(listener->fd);
    for (const auto& listener : listeners) {
      if (listener->thread.joinable()) listener->thread.join();
      os::Close(listener->fd);
    }
  }

  void ListenLoop(int listening_fd) {
    int priority = 0;
    bool started_at_priority = false;
    const bool raised = os::TryRaiseCurrentThreadPriority(priority, started_at_priority);
    // Connection threads run at the priority the listener had before it raised its own.
    const bool restore = raised && !started_at_priority;
    while (!stopping_.load(std::memory_order_relaxed)) {
      if (os::WaitReadable(listening_fd, AcceptSliceMs))
        AcceptWaiting(listening_fd, restore, priority);
    }
  }

  void AcceptWaiting(int listening_fd, bool restore_priority, int priority) {
    while (!stopping_.load(std::memory_order_relaxed)) {
      int fd = -1;
      os::SocketAddress peer;
      const int error = os::Accept(listening_fd, fd, peer);
      if (error != 0) {
        if (os::IsResourceShortage(error)) os::Pause(AcceptShortagePauseMs);
        // Nothing waiting, a connection that went before it was taken, or a stop: back to poll.
        return;
      }
      StartConnection(new Connection{fd, peer, this, restore_priority, priority});
    }
  }

  void StartConnection(Connection* connection) {
    {
      std::lock_guard lock(connections_mutex_);
      connection->next = connections_;
      if (connections_ != nullptr) connections_->previous = connection;
      connections_ = connection;
      ++connection_threads_;
    }
    if (os::StartDetachedThread(&ConnectionMain, connection, ConnectionStackBytes) != 0) {
      EndConnection(connection);
    }
  }

  static void* ConnectionMain(void* argument) {
    auto* connection = static_cast<Connection*>(argument);
    if (connection->restore_priority) os::RestoreCurrentThreadPriority(connection->priority);
    // An idle client costs only this wait: nothing more is put on the stack before it sends.
    if (os::WaitReadable(connection->fd, -1)) {
      try {
        connection->server->Serve(*connection);
      } catch (...) {
        // Out of memory while serving: the connection ends quietly like any other failure.
      }
    }
    connection->server->EndConnection(connection);
    return nullptr;
  }

  void EndConnection(Connection* connection) {
    {
      std::lock_guard lock(connections_mutex_);
      if (connection->previous != nullptr) connection->previous->next = connection->next;
      if (connection->next != nullptr) connection->next->previous = connection->previous;
      if (connections_ == connection) connections_ = connection->next;
      os::Close(connection->fd);
      --connection_threads_;
      connections_ended_.notify_all();
    }
    delete connection;
  }

  [[gnu::noinline]] void Serve(const Connection& connection) {
    const int fd = connection.fd;
    SocketSource source(fd);
    TIdHTTPRequestInfo request;
    TIdHTTPResponseInfo response;
    RequestReader reader(source, maximum_header_line_count_);
    const ReadResult result = reader.Read(request);
    if (result.outcome == ReadOutcome::Close) return;
    if (result.outcome == ReadOutcome::Refuse) {
      response.SetStatusCode(result.status);
      WriteAnswer(fd, response, false);
      DrainRefusedRequest(fd);
      return;
    }
    TIdContext context;
    std::uint16_t port = 0;
    os::AddressText(connection.peer, context.PeerIP, port);
    context.PeerPort = port;
    request.RemoteIP = context.PeerIP;
    const std::string override_method = request.RequestHeaders.Value("X-HTTP-Method-Override");
    const std::string_view method = override_method.empty() ? request.Command : override_method;
    const bool head = EqualsIgnoringCase(method, "HEAD");
    if (head || EqualsIgnoringCase(method, "GET") || EqualsIgnoringCase(method, "POST")) {
      if (!CallHandler(context, request, response)) return;
    }
    WriteAnswer(fd, response, head);
    os::ShutdownSending(fd);
  }

  // False when the handler raised a socket error: the connection then ends without an answer.
  bool CallHandler(TIdContext& context, TIdHTTPRequestInfo& request,
                   TIdHTTPResponseInfo& response) const {
    if (!on_command_get_) return true;
    try {
      on_command_get_(context, request, response);
    } catch (const EIdSocketError&) {
      return false;
    } catch (const std::exception& failure) {
      response.SetStatusCode(500);
      response.BodyText = failure.what();
    } catch (...) {
      response.SetStatusCode(500);
      response.BodyText = UnknownFailureMessage;
    }
    return true;
  }

  std::atomic<bool> stopping_{false};
  mutable std::mutex listeners_mutex_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::mutex connections_mutex_;
  std::condition_variable connections_ended_;
  Connection* connections_ = nullptr;
  std::size_t connection_threads_ = 0;
};

TIdHTTPServer::TIdHTTPServer() : impl_(std::make_unique<Impl>()) {}
TIdHTTPServer::~TIdHTTPServer() = default;

void TIdHTTPServer::SetDefaultPort(std::uint16_t port) {
  impl_->default_port_ = port;
}
std::uint16_t TIdHTTPServer::DefaultPort() const {
  return impl_->default_port_;
}
void TIdHTTPServer::SetBindings(std::vector<TIdSocketHandle> bindings) {
  impl_->bindings_ = std::move(bindings);
}
void TIdHTTPServer::SetListenQueue(int backlog) {
  impl_->listen_queue_ = backlog;
}
void TIdHTTPServer::SetMaximumHeaderLineCount(int count) {
  impl_->maximum_header_line_count_ = count;
}
void TIdHTTPServer::SetOnCommandGet(TIdHTTPCommandEvent handler) {
  impl_->on_command_get_ = std::move(handler);
}
void TIdHTTPServer::SetActive(bool active) {
  impl_->SetActive(active);
}
bool TIdHTTPServer::Active() const {
  return impl_->active_;
}
void TIdHTTPServer::BeginLoading() {
  impl_->loading_ = true;
}
void TIdHTTPServer::Loaded() {
  impl_->Loaded();
}
std::vector<TIdSocketHandle> TIdHTTPServer::ListeningAddresses() const {
  return impl_->ListeningAddresses();
}

}  // namespace http
