#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "http/answer_room.h"
#include "http/memory_budget.h"
#include "http/protocol/id_header_list.h"
#include "http/protocol/id_http_request_info.h"
#include "http/protocol/id_http_response_info.h"
#include "http/protocol/request_room.h"

namespace http {

struct RegistryEntry;

// What the request log is told of a request besides its answer: copied from the request, which
// is freed before the answer goes out.
struct RequestLogRecord {
  std::string peer_ip;
  std::string method;
  std::string target;
};

// The server's budgets that what a connection holds is counted in.
struct ConnectionBudgets {
  MemoryBudget& request;  // request_budget.h
  MemoryBudget& answer;   // answer_budget.h
};

// What one connection holds on the heap, phase by phase, each counted in the server's budgets
// through the connection's own lease in each before it is made (docs/listener.md):
// 1. reading: the request's record, its header lines and the line being read, as the reader asks
//    for them (RequestRoom), in the request budget. While the request takes from that budget,
//    its registry entry says so, so that it may give way when another request needs room; not
//    while it waits for room itself: its thread would hold on to what it has until its wait
//    ends, and one that waits for its client gives everything back at once.
// 2. kept: once the request is freed, the request log's record and the answer's header lines
//    made from the request, in the request budget.
// 3. the answer: its header block and body, in the answer budget, as the handler asks for them
//    (AnswerRoom) and then before the header block is made; one that finds no room is a bare
//    503. Its registry entry says while it waits for room, and while the answer it sends holds
//    some, so that it may give way (admission.h).
// It gives everything back when it goes. The budgets count what connections hold, so what one
// connection frees must be there for the next whichever thread serves it, and a large block must
// leave the resident set when it goes; otherwise the allocator's own keeping adds to the bound:
// the process's heap is set up so as it starts (os/freed_memory.h).
class ConnectionMemory final : public RequestRoom, public AnswerRoom {
 public:
  // The log record is kept only `for_request_log`, when somebody listens.
  ConnectionMemory(const ConnectionBudgets& budgets, RegistryEntry& entry, bool for_request_log);
  ~ConnectionMemory() override;
  ConnectionMemory(const ConnectionMemory&) = delete;
  ConnectionMemory& operator=(const ConnectionMemory&) = delete;

  // 1. The request may hold `bytes` in all from now on.
  bool Fit(std::size_t bytes) override;
  // Read or not, the request no longer waits.
  void EndReading();

  // 2. Copies what the request log is told of `request`.
  void RecordForLog(const TIdHTTPRequestInfo& request, const std::string& peer_ip);
  const RequestLogRecord& LogRecord() const { return log_record_; }
  // The request is about to be freed, and `answer_headers` were made from it. Lacking the room
  // is no reason to refuse an answer already made: they hold no more than the request did but
  // for a few fixed lines, so the room is there as a rule.
  void KeepWithAnswerHeaders(const TIdHeaderList& answer_headers);
  // The request is freed and nothing made from it is left but the log record.
  void KeepOnlyLogRecord();

  // 3. Room for an answer of `bytes` in all.
  bool TryHold(std::size_t bytes) override;
  bool Hold(std::size_t bytes) override;
  // Takes the room for `response` and makes its header block, dated `unix_seconds`; without
  // room `response` becomes a bare 503. What is not sent is freed: `response` then holds just
  // the body to send after the header block, and the room held is just theirs.
  std::string MakeAnswer(TIdHTTPResponseInfo& response, bool head_request,
                         std::int64_t unix_seconds);

 private:
  std::size_t LogRecordBytes() const;

  RegistryEntry& entry_;
  const bool for_request_log_;
  MemoryBudget::Lease request_;
  MemoryBudget::Lease answer_;
  RequestLogRecord log_record_;
};

}  // namespace http
