#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "http/answer_budget.h"
#include "http/command_event.h"
#include "http/connection_registry.h"
#include "http/protocol/request_limits.h"
#include "http/request_budget.h"
#include "http/served_request.h"

namespace http {

// What all connections of one server share.
struct ConnectionShared {
  ConnectionRegistry& registry;
  AnswerBudget& answer_budget;
  RequestBudget& request_budget;
  RequestLimits limits;
  std::chrono::milliseconds stalled_after;  // see ServerSettings::StalledSendMs
  const TIdHTTPCommandEvent& on_command_get;
  const TIdRequestServedEvent& on_request_served;  // may be empty
};

// One connection's serving, on the connection's own thread: the first receive, reading the
// request, the handler, the answer sent while its client takes it, and the close. One request
// per connection: every answer closes it.
//
// What it holds on the heap is counted in the server's budgets: the request being read, and
// then what is kept of it (the request log's record, the answer's header lines made from it) in
// the request budget; the answer's header block and body in the answer budget, taken before the
// header block is made. A request that finds no room is refused with a bare 503, as is an answer.
//
// The handler runs for GET, HEAD and POST (method_rule.h); other methods get 200 "OK" with no
// body. A handler that throws EIdSocketError ends the connection without an answer,
// EIdNoRoomForAnswer gives a bare 503, and any other exception 500 with its message as the body.
// Requests the reader refuses get their bare 400 or 417, or are closed (request_reader.h).
// Every answer, bare ones included, is then told to on_request_served, if set; a connection
// closed without an answer is not.
class HttpConnection {
 public:
#ifdef CTRAY_SANITIZED_BUILD
  // Sanitizers keep shadow and fake stacks on each thread's stack.
  static constexpr std::size_t StackBytes = 1024 * 1024;
#else
  // Small stacks keep thousands of idle connections cheap; serving a request needs far less.
  static constexpr std::size_t StackBytes = 64 * 1024;
#endif
  // The first receive, made before anything of the reader is on the stack: a typical request
  // fits, and an idle connection still keeps its stack to two pages.
  static constexpr std::size_t FirstReceiveBytes = 1024;

  HttpConnection(ConnectionRegistry::Handle connection, const ConnectionShared& shared)
      : connection_(connection), socket_(connection->socket), shared_(shared) {}

  // Serves the connection, then removes it from the registry, which closes it.
  void Run();

 private:
  // What on_request_served is told besides the answer; kept only while it is set.
  struct Told {
    std::string peer_ip;
    std::string method;
    std::string target;
    // What they hold on the heap, which the request budget counts.
    std::size_t HeapBytes() const;
  };

  // What one connection holds in the server's budgets.
  struct Leases {
    MemoryBudget::Lease request;
    MemoryBudget::Lease answer;
  };

  // What follows reading the request and handling it.
  enum class AfterRead { Close, DrainRefused, Answer, AnswerHead };

  void Serve(std::string_view received);
  AfterRead ReadAndHandle(std::string_view received, Leases& leases, TIdHTTPResponseInfo& response,
                          Told& told);
  bool CallHandler(TIdContext& context, TIdHTTPRequestInfo& request,
                   TIdHTTPResponseInfo& response) const;
  bool SendAnswer(TIdHTTPResponseInfo& response, bool head_request, Leases& leases,
                  const Told& told);
  bool SendWatched(std::string_view first, std::string_view second);
  void Keep(const TIdHTTPRequestInfo& request, const std::string& peer_ip, Told& told) const;
  void Tell(const Told& told, std::int32_t status, std::size_t body_bytes, bool sent) const;

  ConnectionRegistry::Handle connection_;
  os::SocketHandle socket_;
  const ConnectionShared& shared_;
};

}  // namespace http
