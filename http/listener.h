#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "http/admission.h"
#include "http/answer_budget.h"
#include "http/command_event.h"
#include "http/connection_registry.h"
#include "http/file_slots.h"
#include "http/http_connection.h"
#include "http/request_budget.h"
#include "http/served_request.h"
#include "http/server_settings.h"
#include "os/socket.h"

namespace http {

class UnbegunThreads;

// A server while it listens: one listening socket per binding, one listener thread per socket, one
// new thread per accepted connection (http_connection.h), taken as the admission allows
// (admission.h).
class Listener {
 public:
  // Binds every binding in order, then listens on each, then starts their threads. Throws
  // EIdCouldNotBindSocket or EIdSocketError, leaving no socket open and no thread running.
  Listener(const ServerSettings& settings, TIdHTTPCommandEvent on_command_get,
           TIdRequestServedEvent on_request_served);
  // Closes the listening sockets, shuts down every connection and returns once every connection
  // thread has ended.
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The addresses and ports listened on, in binding order.
  std::vector<Binding> Addresses() const;

 private:
  // Listener threads are few, live as long as the listener and are joined by a stop, so
  // std::thread serves them. Connection threads are many, mostly idle, and never joined (a stop
  // waits for the registry to empty instead), so they start detached on a small stack of their
  // own (HttpConnection::StartThread), which std::thread cannot set.
  struct ListeningSocket {
    os::SocketHandle socket = os::InvalidSocket;
    std::thread thread;
  };

  void Listen(os::SocketHandle socket);
  void StartListenerThreads();
  void Stop();
  void ListenLoop(os::SocketHandle listening_socket);
  Admission::StartThread AwaitedStarter(std::optional<int> priority);
  Admission::StartThread UnawaitedStarter(std::optional<int> priority, UnbegunThreads& unbegun);

  const ServerSettings settings_;
  const TIdHTTPCommandEvent on_command_get_;
  const TIdRequestServedEvent on_request_served_;
  ConnectionRegistry registry_;
  Admission admission_;
  AnswerBudget answer_budget_;
  RequestBudget request_budget_;
  FileSlots file_slots_{ChallengeFileSlots};
  std::atomic<bool> stopping_{false};
  const ConnectionShared shared_;
  mutable std::mutex sockets_mutex_;
  std::vector<std::unique_ptr<ListeningSocket>> sockets_;
};

}  // namespace http
