#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace http {

// One listening address. Port 0 means "take DefaultPort".
struct Binding {
  std::string IP;  // "0.0.0.0", "::", "127.0.0.1", "::1", ...
  std::uint16_t Port = 0;
};

// Every setting and limit of the HTTP server component. Each default is the value the program
// listens with, so the program changes none of them; tests change them to listen on loopback or
// to reach a limit sooner. The server and its request reader read them from here; change them
// only while the server is inactive. Each limit says what a request beyond it gets.
struct ServerSettings {
  // Where to listen. HTTP-01 challenges always arrive on port 80 (RFC 8555, section 8.3).
  std::uint16_t DefaultPort = 80;  // of every binding that names no port
  std::vector<Binding> Bindings;   // empty: all IPv4 and, where offered, all IPv6 addresses
  int ListenQueue = 15;            // backlog of each listening socket, in connections

  // What a request may be (RFC 9112, section 2.3 lets a server set these).
  int MaximumHeaderLineCount = 1024;            // header or trailer lines; more: closed, no answer
  std::size_t MaxRequestLineBytes = 8 * 1024;   // longer request line: 400
  std::size_t MaxHeaderLineBytes = 8 * 1024;    // longer header, trailer or chunk-size line: 400
  std::size_t MaxHeaderBlockBytes = 64 * 1024;  // header lines together, more: 400
  int MaxLeadingEmptyLines = 8;                 // more empty lines before the request line: 400

  // When a new connection cannot be taken for lack of resources, or the open ones reach the
  // capacity, one connection is closed for it: the one that has waited longest without
  // completing a request (and has no request bytes waiting to be read), else the answer whose
  // client has taken nothing for longest. Below that nothing is closed: there is no read time-out.
  std::size_t ConnectionCapacity = 0;  // connections; 0: what the process's limits allow
  // Kept free of connections, for the handler's files; when nothing can give way, new
  // connections may still take half of them, and then wait in the backlog.
  std::size_t ReservedDescriptors = 64;
  // What the capacity of 0 keeps, besides ReservedDescriptors, for what the process needs apart
  // from connections: its own threads and mappings (program, libraries, desktop, listening
  // sockets, listener threads), with room to spare. Under a small limit each reserve shrinks to a
  // quarter of it, so that connections keep the rest (see connection_capacity.h).
  static constexpr std::size_t ReservedThreads = 64;
  static constexpr std::size_t ReservedMemoryMaps = 1024;
  // A connection thread's stack is one mapping and its guard page another.
  static constexpr std::size_t MemoryMapsPerConnection = 2;
  // However small the limits: enough for the clients of one issuance (an authority checks from
  // several places at once) not to push each other out. Where the system cannot give that many,
  // its refusals make room as they do at the capacity.
  static constexpr std::size_t MinConnectionCapacity = 16;
  int EvictionWaitMs = 1000;  // the longest the listener waits for an evicted connection to end
  // When no thread can be made for a connection, the listener closes one other connection and
  // tries again for this long, pausing more and more between tries, before it gives up on it.
  int ThreadShortageWaitMs = 2000;

  // An answer whose client has taken no byte for this long is stalled: it may be closed to make
  // room (see above, and the answer budget). One whose client keeps taking bytes never is.
  int StalledSendMs = 2000;

  // Memory of answers waiting to be sent. An answer up to AnswerAllowanceBytes (header block and
  // body) is part of what its connection costs; a larger one takes what it holds beyond that
  // from the budget, which all connections share, before its body is read. Without room it
  // closes stalled answers, then waits up to AnswerRoomWaitMs, then gets a bare 503.
  std::size_t AnswerAllowanceBytes = 4 * 1024;
  std::size_t AnswerBudgetBytes = 64 * 1024 * 1024;
  int AnswerRoomWaitMs = 1000;

  // How the listener threads wait.
  int AcceptSliceMs = 250;         // a stop is checked for between waits of this long
  int AcceptShortagePauseMs = 50;  // out of descriptors: the waiting connections wait this long

  // A refused request may still be arriving; reading it away for a moment before closing lets
  // the client see the bare answer instead of a reset. The reading stops at either limit.
  std::size_t RefusalDrainMaxBytes = 256 * 1024;
  int RefusalDrainMaxMs = 1000;

#ifdef CTRAY_SANITIZED_BUILD
  // Sanitizers keep shadow and fake stacks on each thread's stack.
  std::size_t ConnectionStackBytes = 1024 * 1024;
#else
  // Small stacks keep thousands of idle connections cheap; serving a request needs far less.
  std::size_t ConnectionStackBytes = 64 * 1024;
#endif

  // The reader's receive buffer, on the connection's stack: fixed at build time.
  static constexpr std::size_t ReadBufferBytes = 4 * 1024;
  // A connection's first receive, made before anything of the reader is on its stack: a typical
  // request fits, and an idle connection still keeps its stack to two pages.
  static constexpr std::size_t FirstReceiveBytes = 1024;
};

}  // namespace http
