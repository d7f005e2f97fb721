#include "http/listener.h"

#include <chrono>
#include <optional>

#include "http/id_exception.h"
#include "http/unbegun_threads.h"
#include "os/acceptor.h"
#include "os/thread.h"

namespace http {
namespace {

// Out of descriptors with no connection to give way: the waiting connections wait this long.
constexpr std::chrono::milliseconds AcceptShortagePause{50};

std::vector<Binding> EffectiveBindings(const ServerSettings& settings) {
  std::vector<Binding> bindings = settings.Bindings;
  if (bindings.empty()) {
    bindings.push_back({"0.0.0.0", 0});
    if (os::Ipv6Available()) bindings.push_back({"::", 0});
  }
  for (auto& binding : bindings) {
    if (binding.Port == 0) binding.Port = settings.DefaultPort;
  }
  return bindings;
}

os::SocketHandle OpenBoundSocket(const Binding& binding) {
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

// Every socket is bound before any listens, so that a binding that fails leaves nothing open.
std::vector<os::SocketHandle> BindAll(const std::vector<Binding>& bindings) {
  std::vector<os::SocketHandle> sockets;
  try {
    for (const auto& binding : bindings) sockets.push_back(OpenBoundSocket(binding));
  } catch (...) {
    for (const os::SocketHandle socket : sockets) os::Close(socket);
    throw;
  }
  return sockets;
}

// The priority that connection threads must go back to by themselves, if any.
std::optional<int> RaiseListenerPriority() {
  const os::Result<os::RaisedPriority> raised = os::TryRaiseCurrentThreadPriority();
  if (!raised || raised->new_threads_start_at_previous) return std::nullopt;
  return raised->previous;
}

}  // namespace

Listener::Listener(const ServerSettings& settings, TIdHTTPCommandEvent on_command_get,
                   TIdRequestServedEvent on_request_served)
    : settings_(settings),
      on_command_get_(std::move(on_command_get)),
      on_request_served_(std::move(on_request_served)),
      admission_(registry_, settings.ConnectionCapacity,
                 [this] {
                   answer_budget_.WakeWaiters();
                   request_budget_.WakeWaiters();
                 }),
      answer_budget_(
          settings.AnswerBudgetBytes,
          [this](const RegistryEntry* asking) { return admission_.MakeRoomForAnswer(asking); }),
      request_budget_(
          settings.RequestBudgetBytes,
          [this](const RegistryEntry* asking) { return admission_.MakeRoomForRequest(asking); }),
      shared_{registry_,
              ConnectionBudgets{request_budget_, answer_budget_},
              file_slots_,
              RequestLimits{settings.MaximumHeaderLineCount},
              std::chrono::milliseconds(settings.StalledSendMs),
              on_command_get_,
              on_request_served_,
              stopping_} {
  const std::vector<os::SocketHandle> sockets = BindAll(EffectiveBindings(settings_));
  std::size_t next = 0;
  try {
    for (; next < sockets.size(); ++next) Listen(sockets[next]);
    StartListenerThreads();
  } catch (...) {
    // The socket that failed is the stop's to close already.
    for (std::size_t i = next + 1; i < sockets.size(); ++i) os::Close(sockets[i]);
    Stop();
    throw;
  }
}

Listener::~Listener() {
  Stop();
}

std::vector<Binding> Listener::Addresses() const {
  std::vector<Binding> addresses;
  std::lock_guard lock(sockets_mutex_);
  for (const auto& listening : sockets_) {
    if (const os::Result<os::Endpoint> local = os::LocalEndpoint(listening->socket)) {
      addresses.push_back({local->ip, local->port});
    }
  }
  return addresses;
}

// Takes the socket over first, so that a stop closes it whatever fails.
void Listener::Listen(os::SocketHandle socket) {
  std::lock_guard lock(sockets_mutex_);
  sockets_.push_back(std::make_unique<ListeningSocket>(ListeningSocket{socket, {}}));
  if (const os::Error error = os::Listen(socket, settings_.ListenQueue); error.Failed()) {
    throw EIdSocketError(error.Code());
  }
}

// Only once every socket listens: a client that finds one address taking connections finds
// every one doing so, however long a thread takes to start (under Wine, on a busy machine, long
// enough for the first clients of the other address to be refused).
void Listener::StartListenerThreads() {
  std::lock_guard lock(sockets_mutex_);
  for (const auto& listening : sockets_) {
    listening->thread = std::thread(&Listener::ListenLoop, this, listening->socket);
  }
}

// No wait outlasts a stop: the listener's wait for connections that gave way ends at once, its
// accept is woken by the shutdown of its socket, and a connection thread waits only on its
// socket, which the registry shuts down, or for room in a budget or a file slot, which closing
// them ends.
// A stop then takes what its threads need to wake and end, never a wait's time limit.
void Listener::Stop() {
  stopping_.store(true);
  registry_.EndWaitsForEvicted();
  std::vector<std::unique_ptr<ListeningSocket>> sockets;
  {
    std::lock_guard lock(sockets_mutex_);
    sockets.swap(sockets_);
  }
  // Shutting a listening socket down wakes its thread at once instead of after its slice.
  for (const auto& listening : sockets) os::ShutdownBoth(listening->socket);
  for (const auto& listening : sockets) {
    if (listening->thread.joinable()) listening->thread.join();
    os::Close(listening->socket);
  }
  request_budget_.Close();
  answer_budget_.Close();
  file_slots_.Close();
  registry_.ShutDownAllAndWait();
}

// Each listener thread starts its connections' threads, which begin at its own priority.
Admission::StartThread Listener::AwaitedStarter(std::optional<int> priority) {
  return [this, priority](ConnectionRegistry::Handle entry) {
    return HttpConnection::StartThread(entry, shared_, priority);
  };
}

// Whether the thread began is asked later, of `unbegun`: meanwhile the listener takes the next
// connection.
Admission::StartThread Listener::UnawaitedStarter(std::optional<int> priority,
                                                  UnbegunThreads& unbegun) {
  return [this, priority, &unbegun](ConnectionRegistry::Handle entry) {
    os::Result<os::NewThread> started =
        HttpConnection::StartThreadUnawaited(entry, shared_, priority);
    if (!started) return started.Failure();
    unbegun.Add(entry, std::move(*started));
    return os::Error();
  };
}

// Waits in slices, checking for a stop between them. A stop shuts the listening socket down,
// which wakes the wait at once here; the slice still bounds how late a stop is noticed where a
// shutdown does not wake a waiting accept. Threads that did not begin are looked for after each
// connection and each slice, and waited for at the end, so that every connection taken has a
// thread or is closed.
void Listener::ListenLoop(os::SocketHandle listening_socket) {
  const std::optional<int> priority = RaiseListenerPriority();
  UnbegunThreads unbegun(admission_, AwaitedStarter(priority));
  const Admission::StartThread start_thread = UnawaitedStarter(priority, unbegun);
  const std::chrono::milliseconds slice(settings_.AcceptSliceMs);
  os::Acceptor acceptor(listening_socket);
  while (!stopping_.load(std::memory_order_relaxed)) {
    if (!admission_.MayAccept()) {
      std::this_thread::sleep_for(AcceptShortagePause);
      continue;
    }
    const os::Result<os::AcceptedConnection> accepted = acceptor.Accept(slice);
    if (accepted) {
      admission_.Admit(*accepted, start_thread);
    } else if (os::IsResourceShortage(accepted.Failure()) &&
               !admission_.GiveWayAfterRefusal(accepted.Failure())) {
      // Out of descriptors before the capacity, and none could give way: let the connections
      // being answered end first.
      std::this_thread::sleep_for(AcceptShortagePause);
    }
    // Any other failure is a slice without a connection, a connection that went before it was
    // taken, or a stop.
    unbegun.SettleBegun();
  }
  unbegun.SettleAll();
}

}  // namespace http
