#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "http/command_event.h"
#include "http/connection_memory.h"
#include "http/connection_registry.h"
#include "http/file_slots.h"
#include "http/protocol/request_limits.h"
#include "http/served_request.h"
#include "os/error.h"
#include "os/thread.h"

namespace http {

// What all connections of one server share.
struct ConnectionShared {
  ConnectionRegistry& registry;
  ConnectionBudgets budgets;
  FileSlots& file_slots;
  RequestLimits limits;
  std::chrono::milliseconds stalled_after;  // see ServerSettings::StalledSendMs
  const TIdHTTPCommandEvent& on_command_get;
  const TIdRequestServedEvent& on_request_served;  // may be empty
  const std::atomic<bool>& stopping;               // set once the server stops
};

// One connection's serving, on the connection's own thread: the first receive, reading the request,
// the handler, the answer sent while its client takes it, and the close. One request per
// connection: every answer closes it.
//
// What it holds on the heap, phase by phase, is its ConnectionMemory's (connection_memory.h),
// which the reader and the handler ask for room; a request that finds none is refused with a
// bare 503, as is an answer.
//
// The handler runs for GET, HEAD and POST (method_rule.h); other methods get 200 "OK" with no
// body. A handler that throws EIdSocketError ends the connection without an answer,
// EIdNoRoomForAnswer gives a bare 503, and any other exception 500 with its message as the body.
// Requests the reader refuses get their bare 400 or 417, or are closed (request_reader.h).
// Every answer, bare ones included, is then told to the request log (on_request_served), if set;
// a connection closed without an answer is not.
class HttpConnection {
 public:
  // The first receive, made before anything of the reader is on the stack: a typical request
  // fits, and an idle connection still keeps its stack to two pages.
  static constexpr std::size_t FirstReceiveBytes = 1024;

  // Starts the thread that serves `entry`, on a stack of ConnectionStackBytes
  // (connection_stack.h), going back to `priority` first if given. Once the server stops, ends
  // the connection unread instead.
  static os::Error StartThread(ConnectionRegistry::Handle entry, const ConnectionShared& shared,
                               std::optional<int> priority);
  // As StartThread, without waiting for the thread to begin: until it has, the connection may
  // still be one without a thread (os::NewThread).
  static os::Result<os::NewThread> StartThreadUnawaited(ConnectionRegistry::Handle entry,
                                                        const ConnectionShared& shared,
                                                        std::optional<int> priority);

  HttpConnection(ConnectionRegistry::Handle entry, const ConnectionShared& shared)
      : entry_(entry), socket_(entry->socket), shared_(shared) {}

  // Serves the connection, then removes it from the registry, which closes it.
  void Run();

 private:
  // What follows reading the request and handling it.
  enum class AfterRead { Close, DrainRefused, Answer, AnswerHead };

  void Serve(std::string_view received);
  AfterRead ReadAndHandle(std::string_view received, ConnectionMemory& memory,
                          TIdHTTPResponseInfo& response);
  bool CallHandler(TIdContext& context, TIdHTTPRequestInfo& request,
                   TIdHTTPResponseInfo& response) const;
  bool SendAnswer(TIdHTTPResponseInfo& response, bool head_request, ConnectionMemory& memory);
  bool SendWatched(std::string_view first, std::string_view second);
  void LogServed(const RequestLogRecord& record, std::int32_t status, std::size_t body_bytes,
                 bool sent) const;

  ConnectionRegistry::Handle entry_;
  os::SocketHandle socket_;
  const ConnectionShared& shared_;
};

}  // namespace http
