#include "http/http_connection.h"

#include <cstdint>
#include <string>

#include "http/id_exception.h"
#include "http/protocol/answer_writer.h"
#include "http/protocol/held_bytes.h"
#include "http/protocol/method_rule.h"
#include "http/protocol/request_reader.h"
#include "http/taking_watch.h"
#include "os/socket.h"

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

// The request's room in the request budget, marked on its connection while it holds some, so
// that it may give way when another request needs room. Not while it waits for room itself: its
// thread would hold on to what it has until its wait ends, and one that waits for its client
// gives everything back at once.
class LeasedRequestRoom : public RequestRoom {
 public:
  LeasedRequestRoom(MemoryBudget::Lease& lease, Connection& connection)
      : lease_(lease), connection_(connection) {}
  // Read or not, the request no longer waits.
  ~LeasedRequestRoom() override { connection_.holds_request_room.Set(false); }
  bool Fit(std::size_t bytes) override {
    connection_.holds_request_room.Set(false);
    const bool fits = lease_.Fit(bytes);
    connection_.holds_request_room.Set(lease_.Held() > 0);
    return fits;
  }

 private:
  MemoryBudget::Lease& lease_;
  Connection& connection_;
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

std::size_t HttpConnection::Told::HeapBytes() const {
  return http::HeapBytes(peer_ip) + http::HeapBytes(method) + http::HeapBytes(target);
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
  shared_.registry.Remove(connection_);
}

// The request is read and handled in a call of its own, so that it is freed before the answer
// goes out: a client that does not read holds only the answer.
[[gnu::noinline]] void HttpConnection::Serve(std::string_view received) {
  Leases leases{MemoryBudget::Lease(shared_.request_budget, &*connection_),
                MemoryBudget::Lease(shared_.answer_budget, &*connection_)};
  TIdHTTPResponseInfo response;
  Told told;
  const AfterRead next = ReadAndHandle(received, leases, response, told);
  if (next == AfterRead::DrainRefused) {
    // The request is freed; what is kept of it waits for the drain.
    (void)leases.request.Fit(told.HeapBytes());
    // Drained here, not below the reader's frame: the drain's buffer takes the stack pages that
    // the reader's took, and no more.
    DrainRefusedRequest(socket_);
  }
  if (next != AfterRead::Answer && next != AfterRead::AnswerHead) return;
  const bool sent = SendAnswer(response, next == AfterRead::AnswerHead, leases, told);
  Tell(told, response.StatusCode(), response.BodyText.size(), sent);
}

[[gnu::noinline]] HttpConnection::AfterRead HttpConnection::ReadAndHandle(
    std::string_view received, Leases& leases, TIdHTTPResponseInfo& response, Told& told) {
  SocketSource source(socket_, received);
  TIdHTTPRequestInfo request;
  ReadResult result{ReadOutcome::Close};
  {
    LeasedRequestRoom room(leases.request, *connection_);
    result = RequestReader(source, shared_.limits, &room).Read(request);
  }
  if (result.outcome == ReadOutcome::Close) return AfterRead::Close;
  const os::Endpoint peer = os::EndpointOf(connection_->peer);
  Keep(request, peer.ip, told);
  if (result.outcome == ReadOutcome::Refuse) {
    Tell(told, result.status, 0, WriteBareAnswer(socket_, result.status));
    return AfterRead::DrainRefused;
  }
  if (!shared_.registry.MarkServing(connection_)) return AfterRead::Close;
  TIdContext context{peer.ip, peer.port, &leases.answer};
  request.RemoteIP = context.PeerIP;
  const MethodRule rule =
      RuleForMethod(request.Command, request.RequestHeaders.Value(MethodOverrideHeader));
  if (rule.calls_handler && !CallHandler(context, request, response)) return AfterRead::Close;
  // Made from the request, what is kept of it holds no more than the request did but for a few
  // fixed lines: the room it needs is there as a rule, and lacking it is no reason to refuse an
  // answer already made.
  (void)leases.request.Fit(told.HeapBytes() + HeapBytes(response.CustomHeaders));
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

// The answer holds its room for as long as it is being sent, taken before its header block is
// made; one that finds none is a bare 503, which `response` then holds. Whether the client was
// given all of it.
bool HttpConnection::SendAnswer(TIdHTTPResponseInfo& response, bool head_request, Leases& leases,
                                const Told& told) {
  PrepareAnswer(response);
  if (!leases.answer.Fit(AnswerHeaderBlockBound(response) + response.BodyText.size())) {
    std::string().swap(response.BodyText);
    response = TIdHTTPResponseInfo();
    response.SetStatusCode(503);
  }
  const std::string header_block = AnswerHeaderBlock(response, UnixSecondsNow());
  // What is not sent need not be held: the header block has the lines and the body's length.
  if (!AnswerCarriesBody(response, head_request)) std::string().swap(response.BodyText);
  response.CustomHeaders = TIdHeaderList();
  (void)leases.answer.Fit(header_block.size() + response.BodyText.size());
  (void)leases.request.Fit(told.HeapBytes());
  if (!SendWatched(header_block, response.BodyText)) return false;
  os::ShutdownSending(socket_);
  return true;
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
      if (stalled) shared_.registry.MarkFlowing(connection_);
      stalled = false;
    } else if (!stalled && watch.Stalled()) {
      stalled = true;
      if (!shared_.registry.MarkStalled(connection_)) return false;
    }
  }
  return true;
}

// The request is freed before its answer goes out, so what is to be told of it is copied, and
// only when somebody listens.
void HttpConnection::Keep(const TIdHTTPRequestInfo& request, const std::string& peer_ip,
                          Told& told) const {
  if (!shared_.on_request_served) return;
  told.peer_ip = peer_ip;
  told.method = request.Command;
  told.target = request.URI;
}

void HttpConnection::Tell(const Told& told, std::int32_t status, std::size_t body_bytes,
                          bool sent) const {
  if (!shared_.on_request_served) return;
  shared_.on_request_served({told.peer_ip, told.method, told.target, status, body_bytes, sent});
}

}  // namespace http
