#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "http/protocol/request_limits.h"

namespace http {

// One listening address. Port 0 means "take DefaultPort".
struct Binding {
  std::string IP;  // "0.0.0.0", "::", "127.0.0.1", "::1", ...
  std::uint16_t Port = 0;
};

// The settings of the HTTP server component; change them only while it is inactive. Each default
// is the value that the program listens with: the program changes none of them, and tests change
// them to listen on loopback or to reach a limit sooner. Every other limit is a constant beside
// the code that keeps it, and says what a request beyond it gets.
struct ServerSettings {
  // Where to listen. HTTP-01 challenges always arrive on port 80 (RFC 8555, section 8.3).
  std::uint16_t DefaultPort = 80;  // of every binding that names no port
  std::vector<Binding> Bindings;   // empty: all IPv4 and, where offered, all IPv6 addresses
  int ListenQueue = 15;            // backlog of each listening socket, in connections
  // Header or trailer lines that a request may carry (http/protocol/request_limits.h).
  int MaximumHeaderLineCount = RequestLimits::DefaultMaximumHeaderLineCount;

  // How many connections are held at once before one gives way for a new one (admission.h);
  // 0: what the process's limits allow.
  std::size_t ConnectionCapacity = 0;
  // What answers waiting to be sent may hold together (answer_budget.h).
  std::size_t AnswerBudgetBytes = 64 * 1024 * 1024;
  // What requests being read, and what is kept of them while they are answered, may hold
  // together (request_budget.h).
  std::size_t RequestBudgetBytes = 16 * 1024 * 1024;
  // An answer whose client has taken no byte for this long is stalled: it may be closed for another
  // connection or answer. One whose client keeps taking bytes never is.
  int StalledSendMs = 2000;
  // The listener threads wait for connections in slices of this long, checking for a stop
  // between them.
  int AcceptSliceMs = 250;
};

}  // namespace http
