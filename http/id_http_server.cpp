#include "http/id_http_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "http/answer_budget.h"
#include "http/answer_reservation.h"
#include "http/answer_writer.h"
#include "http/connection_capacity.h"
#include "http/connection_registry.h"
#include "http/id_exception.h"
#include "http/method_rule.h"
#include "http/request_reader.h"
#include "os/large_blocks.h"
#include "os/process_limits.h"
#include "os/socket.h"
#include "os/thread.h"

namespace http {

namespace {

constexpr const char* UnknownFailureMessage = "The request handler failed.";

std::int64_t UnixSecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The connection's bytes: first those received before the reader was made, then the socket's.
class SocketSource : public ByteSource {
 public:
  SocketSource(os::SocketHandle socket, std::string_view received)
      : socket_(socket), received_(received) {}
  // A failed receive ends the input like the client's close: the connection ends quietly.
  std::size_t Receive(char* buffer, std::size_t size) override {
    if (received_.empty()) return os::Receive(socket_, buffer, size).ValueOr(0);
    const std::size_t taken = received_.copy(buffer, size);
    received_.remove_prefix(taken);
    return taken;
  }
  bool SendInterim(std::string_view bytes) override {
    return !os::SendAll(socket_, bytes).Failed();
  }

 private:
  os::SocketHandle socket_;
  std::string_view received_;
};

// A failed send ends the connection like any other socket failure: nothing is left to tell.
void WriteAnswer(os::SocketHandle socket, TIdHTTPResponseInfo& response, bool head_request) {
  PrepareAnswer(response);
  const std::string header_block = AnswerHeaderBlock(response, UnixSecondsNow());
  const bool with_body = AnswerCarriesBody(response, head_request);
  (void)os::SendAll(socket, header_block,
                    with_body ? std::string_view(response.BodyText) : std::string_view());
}

// Whether the client of an answer takes its bytes. A send that finds no room says little: the
// socket only reports room again once much of its queue has gone, so the queue itself is asked
// whether it shrank.
class TakingWatch {
 public:
  TakingWatch(os::SocketHandle socket, std::chrono::milliseconds stall_after)
      : socket_(socket), stall_after_(stall_after) {}

  // After a send of `sent` bytes: whether the client took any since the last call.
  bool Taking(std::size_t sent) {
    std::size_t queued = NotKnown;
    if (sent == 0) queued = os::UnacknowledgedBytes(socket_).ValueOr(NotKnown);
    const bool taking = sent > 0 || queued < queued_;
    queued_ = queued;
    if (taking) last_taken_ = std::chrono::steady_clock::now();
    return taking;
  }
  bool Stalled() const { return std::chrono::steady_clock::now() - last_taken_ >= stall_after_; }

 private:
  static constexpr std::size_t NotKnown = std::numeric_limits<std::size_t>::max();
  os::SocketHandle socket_;
  std::chrono::milliseconds stall_after_;
  std::chrono::steady_clock::time_point last_taken_ = std::chrono::steady_clock::now();
  std::size_t queued_ = NotKnown;
};

void DrainRefusedRequest(os::SocketHandle socket, const ServerSettings& settings) {
  os::ShutdownSending(socket);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.RefusalDrainMaxMs);
  char buffer[ServerSettings::ReadBufferBytes];
  std::size_t drained = 0;
  while (drained < settings.RefusalDrainMaxBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || !os::WaitReadable(socket, static_cast<int>(left)).ValueOr(false)) return;
    const std::size_t received = os::Receive(socket, buffer, sizeof buffer).ValueOr(0);
    if (received == 0) return;
    drained += received;
  }
}

TIdContext ContextOf(const Connection& connection) {
  const os::Endpoint peer = os::EndpointOf(connection.peer);
  return TIdContext{peer.ip, peer.port};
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

  std::vector<Binding> ListeningAddresses() const {
    std::vector<Binding> addresses;
    std::lock_guard lock(listeners_mutex_);
    for (const auto& listener : listeners_) {
      if (const os::Result<os::Endpoint> local = os::LocalEndpoint(listener->socket)) {
        addresses.push_back({local->ip, local->port});
      }
    }
    return addresses;
  }

  ServerSettings& Settings() { return settings_; }
  const ServerSettings& Settings() const { return settings_; }
  void SetOnCommandGet(TIdHTTPCommandEvent handler) { on_command_get_ = std::move(handler); }
  bool Active() const { return active_; }
  void BeginLoading() { loading_ = true; }

 private:
  // Listener threads are few, live as long as the server is active and are joined by a stop, so
  // std::thread serves them. Connection threads are many, mostly idle, and never joined (a stop
  // waits for the registry to empty instead), so they start detached on a small stack of their
  // own (os::StartDetachedThread), which std::thread cannot set.
  struct Listener {
    os::SocketHandle socket = os::InvalidSocket;
    std::thread thread;
  };

  std::vector<Binding> EffectiveBindings() const {
    std::vector<Binding> bindings = settings_.Bindings;
    if (bindings.empty()) {
      bindings.push_back({"0.0.0.0", 0});
      if (os::Ipv6Available()) bindings.push_back({"::", 0});
    }
    for (auto& binding : bindings) {
      if (binding.Port == 0) binding.Port = settings_.DefaultPort;
    }
    return bindings;
  }

  static os::SocketHandle OpenBoundSocket(const Binding& binding) {
    const os::Result<os::SocketAddress> address = os::SocketAddressOf(binding.IP, binding.Port);
    if (!address) throw EIdCouldNotBindSocket();
    const os::Result<os::SocketHandle> socket = os::OpenListeningSocket(*address);
    if (!socket) throw EIdSocketError(socket.Failure().Code());
    if (const os::Error failure = os::Bind(*socket, *address); failure.Failed()) {
      os::Close(*socket);
      throw EIdCouldNotBindSocket(failure, binding.Port);
    }
    return *socket;
  }

  void Start() {
    std::vector<os::SocketHandle> sockets;
    const auto close_unlistened = [&sockets](std::size_t from) {
      for (std::size_t i = from; i < sockets.size(); ++i) os::Close(sockets[i]);
    };
    try {
      for (const auto& binding : EffectiveBindings()) sockets.push_back(OpenBoundSocket(binding));
    } catch (...) {
      close_unlistened(0);
      throw;
    }
    capacity_ = settings_.ConnectionCapacity != 0
                    ? settings_.ConnectionCapacity
                    : ConnectionCapacity(os::CurrentProcessLimits(), settings_.ReservedDescriptors);
    budget_.SetLimit(settings_.AnswerBudgetBytes);
    stopping_.store(false);
    std::size_t next = 0;
    try {
      for (; next < sockets.size(); ++next) StartListener(sockets[next]);
    } catch (...) {
      close_unlistened(next);
      Stop();
      throw;
    }
  }

  void StartListener(os::SocketHandle socket) {
    if (const os::Error error = os::Listen(socket, settings_.ListenQueue); error.Failed()) {
      throw EIdSocketError(error.Code());
    }
    auto listener = std::make_unique<Listener>();
    listener->socket = socket;
    listener->thread = std::thread(&Impl::ListenLoop, this, socket);
    std::lock_guard lock(listeners_mutex_);
    listeners_.push_back(std::move(listener));
  }

  void Stop() {
    stopping_.store(true);
    StopListeners();
    registry_.ShutDownAllAndWait();
  }

  void StopListeners() {
    std::vector<std::unique_ptr<Listener>> listeners;
    {
      std::lock_guard lock(listeners_mutex_);
      listeners.swap(listeners_);
    }
    // Shutting a listening socket down wakes its thread at once instead of after its slice.
    for (const auto& listener : listeners) os::ShutdownBoth(listener->socket);
    for (const auto& listener : listeners) {
      if (listener->thread.joinable()) listener->thread.join();
      os::Close(listener->socket);
    }
  }

  // The priority that connection threads must go back to by themselves, if any.
  static std::optional<int> RaiseListenerPriority() {
    const os::Result<os::RaisedPriority> raised = os::TryRaiseCurrentThreadPriority();
    if (!raised || raised->new_threads_start_at_previous) return std::nullopt;
    return raised->previous;
  }

  // Waits in slices, checking for a stop between them. A stop shuts the listening socket down,
  // which wakes the wait at once here; the slice still bounds how late a stop is noticed where a
  // shutdown does not wake a waiting accept.
  void ListenLoop(os::SocketHandle listening_socket) {
    const std::optional<int> connection_priority = RaiseListenerPriority();
    while (!stopping_.load(std::memory_order_relaxed)) {
      if (!RoomToAccept()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settings_.AcceptShortagePauseMs));
        continue;
      }
      const os::Result<os::AcceptedConnection> accepted =
          os::Accept(listening_socket, std::chrono::milliseconds(settings_.AcceptSliceMs));
      if (accepted) {
        StartConnection(*accepted, connection_priority);
      } else if (os::IsResourceShortage(accepted.Failure()) && !MakeRoomAndWait()) {
        // Out of descriptors before the capacity, and no waiting connection to make room: let
        // the connections being answered end first.
        std::this_thread::sleep_for(std::chrono::milliseconds(settings_.AcceptShortagePauseMs));
      }
      // Any other failure is a slice without a connection, a connection that went before it was
      // taken, or a stop.
    }
  }

  // Past the capacity a connection is taken only when another can give way for it, or while half
  // the descriptors kept for the handler's files are still free: those that are left must let it
  // open the challenge file. Beyond that the new ones wait in the backlog.
  bool RoomToAccept() {
    if (registry_.Count() < capacity_ + settings_.ReservedDescriptors / 2) return true;
    return MakeRoomAndWait();
  }

  // An idle-connection flood must not lock out a client that sends its request at once, such as
  // the authority: a connection that has waited longest without a complete request, or else a
  // stalled answer, gives way. Where the system itself ran short, the new one has to wait until
  // that one has ended.
  bool MakeRoomAndWait(const Connection* spared = nullptr) {
    return registry_.EvictForRoom(std::chrono::milliseconds(settings_.EvictionWaitMs), spared);
  }

  void StartConnection(const os::AcceptedConnection& accepted,
                       std::optional<int> connection_priority) {
    const ConnectionRegistry::Handle connection = registry_.Add(accepted, capacity_);
    const auto start = [&] {
      return os::StartDetachedThread(settings_.ConnectionStackBytes,
                                     [this, connection, connection_priority] {
                                       RunConnection(connection, connection_priority);
                                     });
    };
    os::Error error = start();
    if (error.Failed()) error = StartAfterThreadShortage(start, *connection);
    if (error.Failed()) registry_.Remove(connection);
  }

  // No thread could be made: another connection gives way, and the start is tried again until
  // the thread that served it has truly ended (which is later than its removal), or another
  // program's have. The connection is closed unread only when no thread comes in that time.
  template <class Start>
  os::Error StartAfterThreadShortage(const Start& start, const Connection& waiting) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(settings_.ThreadShortageWaitMs);
    MakeRoomAndWait(&waiting);
    std::chrono::milliseconds pause(1);
    for (;;) {
      const os::Error error = start();
      if (!error.Failed() || std::chrono::steady_clock::now() >= deadline) return error;
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
  }

  void RunConnection(ConnectionRegistry::Handle connection,
                     std::optional<int> connection_priority) {
    if (connection_priority) os::RestoreCurrentThreadPriority(*connection_priority);
    // An idle client costs only this receive: nothing more is put on the stack before it sends.
    char first_bytes[ServerSettings::FirstReceiveBytes];
    const std::size_t received =
        os::Receive(connection->socket, first_bytes, sizeof first_bytes).ValueOr(0);
    if (received > 0) {
      try {
        Serve(connection, std::string_view(first_bytes, received));
      } catch (...) {
        // Out of memory while serving: the connection ends quietly like any other failure.
      }
    }
    registry_.Remove(connection);
  }

  // The request is read and handled in a call of its own, so that it is freed before the answer
  // goes out: a client that does not read holds only the answer.
  [[gnu::noinline]] void Serve(ConnectionRegistry::Handle connection, std::string_view received) {
    AnswerReservation reservation(budget_, registry_, settings_);
    TIdHTTPResponseInfo response;
    response.SetAnswerRoom(&reservation);
    const std::optional<bool> head_request = ReadAndHandle(connection, received, response);
    if (!head_request) return;
    SendAnswer(connection, response, *head_request, reservation);
  }

  // Whether the request was HEAD, or nothing when the connection ends without (another) answer.
  std::optional<bool> ReadAndHandle(ConnectionRegistry::Handle connection,
                                    std::string_view received, TIdHTTPResponseInfo& response) {
    const os::SocketHandle socket = connection->socket;
    SocketSource source(socket, received);
    TIdHTTPRequestInfo request;
    RequestReader reader(source, settings_);
    const ReadResult result = reader.Read(request);
    if (result.outcome == ReadOutcome::Close) return std::nullopt;
    if (result.outcome == ReadOutcome::Refuse) {
      response.SetStatusCode(result.status);
      WriteAnswer(socket, response, false);
      DrainRefusedRequest(socket, settings_);
      return std::nullopt;
    }
    if (!registry_.MarkServing(connection)) return std::nullopt;
    TIdContext context = ContextOf(*connection);
    request.RemoteIP = context.PeerIP;
    const MethodRule rule =
        RuleForMethod(request.Command, request.RequestHeaders.Value(MethodOverrideHeader));
    if (rule.calls_handler && !CallHandler(context, request, response)) return std::nullopt;
    return rule.head;
  }

  // The answer holds its room for as long as it is being sent; one that finds none is a bare 503.
  void SendAnswer(ConnectionRegistry::Handle connection, TIdHTTPResponseInfo& response,
                  bool head_request, AnswerReservation& reservation) {
    PrepareAnswer(response);
    std::string header_block = AnswerHeaderBlock(response, UnixSecondsNow());
    // What is not sent need not be held: the header block has the lines and the body's length.
    if (!AnswerCarriesBody(response, head_request)) std::string().swap(response.BodyText);
    response.CustomHeaders = TIdHeaderList();
    if (!reservation.Fit(header_block.size() + response.BodyText.size())) {
      std::string().swap(response.BodyText);
      TIdHTTPResponseInfo busy;
      busy.SetStatusCode(503);
      header_block = AnswerHeaderBlock(busy, UnixSecondsNow());
      (void)reservation.Fit(header_block.size());
    }
    if (SendWatched(connection, header_block, response.BodyText)) {
      os::ShutdownSending(connection->socket);
    }
  }

  // Sends the answer while its client takes it. A client that takes nothing for StalledSendMs
  // lets it be closed when room is needed, until it takes bytes again. False when the sending
  // failed, the connection having been closed among others.
  bool SendWatched(ConnectionRegistry::Handle connection, std::string_view first,
                   std::string_view second) {
    TakingWatch watch(connection->socket, std::chrono::milliseconds(settings_.StalledSendMs));
    bool stalled = false;
    while (!first.empty() || !second.empty()) {
      const os::Result<std::size_t> sent =
          os::SendSome(connection->socket, first, second, settings_.StalledSendMs);
      if (!sent) return false;
      os::DropSent(*sent, first, second);
      if (watch.Taking(*sent)) {
        if (stalled) registry_.MarkFlowing(connection);
        stalled = false;
      } else if (!stalled && watch.Stalled()) {
        stalled = true;
        if (!registry_.MarkStalled(connection)) return false;
      }
    }
    return true;
  }

  // False when the handler raised a socket error: the connection then ends without an answer.
  bool CallHandler(TIdContext& context, TIdHTTPRequestInfo& request,
                   TIdHTTPResponseInfo& response) const {
    if (!on_command_get_) return true;
    try {
      on_command_get_(context, request, response);
    } catch (const EIdSocketError&) {
      return false;
    } catch (const EIdNoRoomForAnswer&) {
      response.SetStatusCode(503);
      response.BodyText.clear();
    } catch (const std::exception& failure) {
      response.SetStatusCode(500);
      response.BodyText = ErrorAnswerBody(failure.what());
    } catch (...) {
      response.SetStatusCode(500);
      response.BodyText = UnknownFailureMessage;
    }
    return true;
  }

  ServerSettings settings_;
  TIdHTTPCommandEvent on_command_get_;
  bool active_ = false;
  bool loading_ = false;
  bool active_when_loaded_ = false;
  std::atomic<bool> stopping_{false};
  std::size_t capacity_ = 0;
  mutable std::mutex listeners_mutex_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  ConnectionRegistry registry_;
  AnswerBudget budget_;
};

// The socket library is made ready as the component is made, so that a system without one fails
// the building of the window that holds it. Answers that were held for clients must not stay in
// the resident set once they are gone.
TIdHTTPServer::TIdHTTPServer() : impl_(std::make_unique<Impl>()) {
  os::ReturnLargeBlocksWhenFreed();
  if (const os::Error error = os::StartSocketLibrary(); error.Failed()) {
    throw EIdSocketError(error.Code());
  }
}
TIdHTTPServer::~TIdHTTPServer() = default;

ServerSettings& TIdHTTPServer::Settings() {
  return impl_->Settings();
}
const ServerSettings& TIdHTTPServer::Settings() const {
  return impl_->Settings();
}
void TIdHTTPServer::SetOnCommandGet(TIdHTTPCommandEvent handler) {
  impl_->SetOnCommandGet(std::move(handler));
}
void TIdHTTPServer::SetActive(bool active) {
  impl_->SetActive(active);
}
bool TIdHTTPServer::Active() const {
  return impl_->Active();
}
void TIdHTTPServer::BeginLoading() {
  impl_->BeginLoading();
}
void TIdHTTPServer::Loaded() {
  impl_->Loaded();
}
std::vector<Binding> TIdHTTPServer::ListeningAddresses() const {
  return impl_->ListeningAddresses();
}

}  // namespace http
