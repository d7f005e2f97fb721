#include "http/http_connection.h"

#include <cstdint>
#include <string>

#include "http/connection_stack.h"
#include "http/id_exception.h"
#include "http/protocol/answer_writer.h"
#include "http/protocol/method_rule.h"
#include "http/protocol/request_reader.h"
#include "http/taking_watch.h"
#include "os/socket.h"
#include "os/thread.h"

namespace http {
namespace {

constexpr const char* UnknownFailureMessage = "The request handler failed.";

// A refused request may still be arriving; reading it away for a moment before closing lets the
// client see the bare answer instead of a reset. The reading stops at either limit.
constexpr std::size_t RefusalDrainMaxBytes = 256 * 1024;
constexpr std::chrono::milliseconds RefusalDrainMax{1000};
constexpr std::size_t RefusalDrainBufferBytes = 4 * 1024;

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

// A failed send ends the connection like any other socket failure: nothing is left to tell the
// client. Whether it was sent.
bool WriteBareAnswer(os::SocketHandle socket, std::int32_t status) {
  TIdHTTPResponseInfo response;
  response.SetStatusCode(status);
  return !os::SendAll(socket, AnswerHeaderBlock(response, UnixSecondsNow())).Failed();
}

[[gnu::noinline]] void DrainRefusedRequest(os::SocketHandle socket) {
  os::ShutdownSending(socket);
  const auto deadline = std::chrono::steady_clock::now() + RefusalDrainMax;
  char buffer[RefusalDrainBufferBytes];
  std::size_t drained = 0;
  while (drained < RefusalDrainMaxBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || !os::WaitReadable(socket, static_cast<int>(left)).ValueOr(false)) return;
    const std::size_t received = os::Receive(socket, buffer, sizeof buffer).ValueOr(0);
    if (received == 0) return;
    drained += received;
  }
}

}  // namespace

os::Result<os::NewThread> HttpConnection::StartThreadUnawaited(ConnectionRegistry::Handle entry,
                                                               const ConnectionShared& shared,
                                                               std::optional<int> priority) {
  // A thread started now would only be waited for: the connection ends unread instead, as a
  // thread would end it, and no start is tried again for it.
  if (shared.stopping.load()) {
    shared.registry.Remove(entry);
    return os::NewThread(nullptr);
  }
  return os::StartDetachedThreadUnawaited(ConnectionStackBytes, [entry, &shared, priority] {
    if (priority) os::RestoreCurrentThreadPriority(*priority);
    HttpConnection(entry, shared).Run();
  });
}

os::Error HttpConnection::StartThread(ConnectionRegistry::Handle entry,
                                      const ConnectionShared& shared, std::optional<int> priority) {
  return os::AwaitBegun(StartThreadUnawaited(entry, shared, priority));
}

void HttpConnection::Run() {
  // An idle client costs only this receive: nothing more is put on the stack before it sends.
  char first_bytes[FirstReceiveBytes];
  const std::size_t received = os::Receive(socket_, first_bytes, sizeof first_bytes).ValueOr(0);
  if (received > 0) {
    try {
      Serve(std::string_view(first_bytes, received));
    } catch (...) {
      // Out of memory while serving: the connection ends quietly like any other failure.
    }
  }
  shared_.registry.Remove(entry_);
}

// The request is read and handled in a call of its own, so that it is freed before the answer
// goes out: a client that does not read holds only the answer.
[[gnu::noinline]] void HttpConnection::Serve(std::string_view received) {
  ConnectionMemory memory(shared_.budgets, *entry_, static_cast<bool>(shared_.on_request_served));
  TIdHTTPResponseInfo response;
  const AfterRead next = ReadAndHandle(received, memory, response);
  if (next == AfterRead::DrainRefused) {
    // The request is freed; its log record waits for the drain.
    memory.KeepOnlyLogRecord();
    // Drained here, not below the reader's frame: the drain's buffer takes the stack pages that
    // the reader's took, and no more.
    DrainRefusedRequest(socket_);
  }
  if (next != AfterRead::Answer && next != AfterRead::AnswerHead) return;
  const bool sent = SendAnswer(response, next == AfterRead::AnswerHead, memory);
  // Told before the client sees the answer end (the log never waits), so that the lines of
  // requests made one after the other come in their order.
  LogServed(memory.LogRecord(), response.StatusCode(), response.BodyText.size(), sent);
  if (sent) os::ShutdownSending(socket_);
}

[[gnu::noinline]] HttpConnection::AfterRead HttpConnection::ReadAndHandle(
    std::string_view received, ConnectionMemory& memory, TIdHTTPResponseInfo& response) {
  SocketSource source(socket_, received);
  TIdHTTPRequestInfo request;
  const ReadResult result = RequestReader(source, shared_.limits, &memory).Read(request);
  memory.EndReading();
  if (result.outcome == ReadOutcome::Close) return AfterRead::Close;
  const os::Endpoint peer = os::EndpointOf(entry_->peer);
  memory.RecordForLog(request, peer.ip);
  if (result.outcome == ReadOutcome::Refuse) {
    LogServed(memory.LogRecord(), result.status, 0, WriteBareAnswer(socket_, result.status));
    return AfterRead::DrainRefused;
  }
  if (!shared_.registry.MarkServing(entry_)) return AfterRead::Close;
  TIdContext context{peer.ip, peer.port, &memory, &shared_.file_slots};
  request.RemoteIP = context.PeerIP;
  const MethodRule rule =
      RuleForMethod(request.Command, request.RequestHeaders.Value(MethodOverrideHeader));
  if (rule.calls_handler && !CallHandler(context, request, response)) return AfterRead::Close;
  memory.KeepWithAnswerHeaders(response.CustomHeaders);
  return rule.head ? AfterRead::AnswerHead : AfterRead::Answer;
}

// False when the handler raised a socket error: the connection then ends without an answer.
bool HttpConnection::CallHandler(TIdContext& context, TIdHTTPRequestInfo& request,
                                 TIdHTTPResponseInfo& response) const {
  if (!shared_.on_command_get) return true;
  try {
    shared_.on_command_get(context, request, response);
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

// The answer holds its room for as long as it is being sent (ConnectionMemory::MakeAnswer).
// Whether the client was given all of it.
bool HttpConnection::SendAnswer(TIdHTTPResponseInfo& response, bool head_request,
                                ConnectionMemory& memory) {
  const std::string header_block = memory.MakeAnswer(response, head_request, UnixSecondsNow());
  return SendWatched(header_block, response.BodyText);
}

// Sends the answer while its client takes it. A client that takes nothing for the stall time
// lets it be closed when room is needed, until it takes bytes again. False when the sending
// failed, the connection having been closed among others.
bool HttpConnection::SendWatched(std::string_view first, std::string_view second) {
  TakingWatch watch(socket_, shared_.stalled_after);
  const auto wait_ms = static_cast<int>(shared_.stalled_after.count());
  bool stalled = false;
  while (!first.empty() || !second.empty()) {
    const os::Result<std::size_t> sent = os::SendSome(socket_, first, second, wait_ms);
    if (!sent) return false;
    os::DropSent(*sent, first, second);
    if (watch.Taking(*sent)) {
      if (stalled) shared_.registry.MarkFlowing(entry_);
      stalled = false;
    } else if (!stalled && watch.Stalled()) {
      stalled = true;
      if (!shared_.registry.MarkStalled(entry_)) return false;
    }
  }
  return true;
}

void HttpConnection::LogServed(const RequestLogRecord& record, std::int32_t status,
                               std::size_t body_bytes, bool sent) const {
  if (!shared_.on_request_served) return;
  shared_.on_request_served(
      {record.peer_ip, record.method, record.target, status, body_bytes, sent});
}

}  // namespace http
