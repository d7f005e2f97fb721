#include "http/connection_memory.h"

#include "http/connection_registry.h"
#include "http/protocol/answer_writer.h"
#include "http/protocol/held_bytes.h"
#include "os/freed_memory.h"

namespace http {

namespace {

// As the process starts, before any thread has made a heap of its own, which would stay beside
// the shared one with what its threads freed.
[[maybe_unused]] const bool FreedMemoryShared = (os::ShareFreedMemory(), true);

}  // namespace

ConnectionMemory::ConnectionMemory(const ConnectionBudgets& budgets, RegistryEntry& entry,
                                   bool for_request_log)
    : entry_(entry),
      for_request_log_(for_request_log),
      request_(budgets.request, &entry),
      answer_(budgets.answer, &entry) {}

ConnectionMemory::~ConnectionMemory() {
  EndReading();
  entry_.sends_from_answer_budget.Set(false);
}

bool ConnectionMemory::Fit(std::size_t bytes) {
  entry_.takes_from_request_budget.Set(false);
  const bool fits = request_.Fit(bytes);
  entry_.takes_from_request_budget.Set(request_.Held() > 0);
  return fits;
}

void ConnectionMemory::EndReading() {
  entry_.takes_from_request_budget.Set(false);
}

void ConnectionMemory::RecordForLog(const TIdHTTPRequestInfo& request, const std::string& peer_ip) {
  if (!for_request_log_) return;
  log_record_.peer_ip = peer_ip;
  log_record_.method = request.Command;
  log_record_.target = request.URI;
}

std::size_t ConnectionMemory::LogRecordBytes() const {
  return HeapBytes(log_record_.peer_ip) + HeapBytes(log_record_.method) +
         HeapBytes(log_record_.target);
}

void ConnectionMemory::KeepWithAnswerHeaders(const TIdHeaderList& answer_headers) {
  (void)request_.Fit(LogRecordBytes() + HeapBytes(answer_headers));
}

void ConnectionMemory::KeepOnlyLogRecord() {
  (void)request_.Fit(LogRecordBytes());
}

bool ConnectionMemory::TryHold(std::size_t bytes) {
  return answer_.TryHold(bytes);
}

// Waiting, the connection holds nothing that another needs: it may give way first.
bool ConnectionMemory::Hold(std::size_t bytes) {
  if (answer_.TryHold(bytes)) return true;
  entry_.waits_for_answer_room.Set(true);
  const bool held = answer_.Hold(bytes);
  entry_.waits_for_answer_room.Set(false);
  return held;
}

std::string ConnectionMemory::MakeAnswer(TIdHTTPResponseInfo& response, bool head_request,
                                         std::int64_t unix_seconds) {
  PrepareAnswer(response);
  if (!answer_.Fit(AnswerHeaderBlockBound(response) + response.BodyText.size())) {
    std::string().swap(response.BodyText);
    response = TIdHTTPResponseInfo();
    response.SetStatusCode(503);
  }
  std::string header_block = AnswerHeaderBlock(response, unix_seconds);
  // The header block has the lines and the body's length.
  if (!AnswerCarriesBody(response, head_request)) std::string().swap(response.BodyText);
  response.CustomHeaders = TIdHeaderList();
  (void)answer_.Fit(header_block.size() + response.BodyText.size());
  entry_.sends_from_answer_budget.Set(answer_.Held() > 0);
  KeepOnlyLogRecord();
  return header_block;
}

}  // namespace http
