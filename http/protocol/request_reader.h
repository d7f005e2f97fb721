#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/protocol/id_http_request_info.h"
#include "http/protocol/request_limits.h"
#include "http/protocol/request_room.h"

namespace http {

// Where a request's bytes come from, so that the reader can be fed by a socket, a test table or a
// fuzzer alike.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `buffer`; 0 once the input has ended or failed.
  virtual std::size_t Receive(char* buffer, std::size_t size) = 0;
  // Sends an interim answer ("100 Continue") to the client; false when that failed.
  virtual bool SendInterim(std::string_view bytes) = 0;
};

// How reading a request ended.
enum class ReadOutcome {
  Complete,  // request line, header lines and body read; the request record is filled in
  Refuse,    // answer with the bare status in ReadResult::status, then close
  Close,     // close without an answer (input ended or failed, or too many header lines)
};

struct ReadResult {
  ReadOutcome outcome;
  std::int32_t status = 0;  // 400 or 417 with ReadOutcome::Refuse
};

// An interim answer to "Expect: 100-continue".
inline constexpr std::string_view ContinueAnswer = "HTTP/1.1 100 Continue\r\n\r\n";

// Reads one HTTP/1.1 request (RFC 9112) from a byte source.
//
// Lines end at LF (a CR right before it is dropped). In every line each byte >= 128 is read as
// "?", and every other CR and every NUL as a blank. Empty lines before the request line are
// skipped (at most MaxLeadingEmptyLines). The limits are those of request_limits.h. The
// request line is "method target version"; the target is the text between the first and the last
// blank. Header lines, continuation lines as lines of their own, go into RequestHeaders. The body,
// announced by "Transfer-Encoding: chunked" or "Content-Length", is read and dropped, so memory
// stays bounded whatever the input.
//
// Refused with 400: a request line over MaxRequestLineBytes, a header line over
// MaxHeaderLineBytes, header lines over MaxHeaderBlockBytes in all, more than MaxLeadingEmptyLines
// empty lines first, a request line without method, target and "HTTP/" version, a transfer
// coding other than "chunked", a Content-Length that is not a decimal number below 2^63, a
// malformed or overflowing chunk size, a chunk not ended by CR LF. Refused with 417: an "Expect"
// other than "100-continue" (which gets ContinueAnswer before the body, unless the request is
// HTTP/1.0 or announces no body). Closed without an answer: more header lines (or trailer lines)
// than MaximumHeaderLineCount, and input that ends before the request does.
//
// With a RequestRoom, the reader asks it before what the request holds grows (a line's text, the
// record made of the request line, a header line kept): refused with 503 when it has no room.
class RequestReader {
 public:
  // Its buffer, which it may fill beyond the request's end.
  static constexpr std::size_t BufferBytes = 4 * 1024;

  // Without `room` the request may hold what the limits allow.
  RequestReader(ByteSource& source, RequestLimits limits, RequestRoom* room = nullptr)
      : source_(source), limits_(limits), room_(room) {}

  ReadResult Read(TIdHTTPRequestInfo& request);

 private:
  enum class LineStatus { Ok, TooLong, Ended, NoRoom };

  LineStatus ReadLine(std::string& line, std::size_t max_bytes);
  // Reads a line as ReadLine does; when no whole line came, what ends the request.
  std::optional<ReadResult> ReadLineFailure(std::string& line, std::size_t max_bytes);
  bool Fits(std::size_t bytes);
  bool RoomToAppend(std::string& line, std::size_t more);
  bool Keep(TIdHeaderList& headers, std::string& line);
  bool FillBuffer();
  ReadResult ReadRequestLine(TIdHTTPRequestInfo& request);
  ReadResult ReadHeaderLines(TIdHeaderList& headers);
  ReadResult ReadBody(const TIdHTTPRequestInfo& request);
  ReadResult ReadChunkedBody();
  bool SkipBytes(std::uint64_t count);

  ByteSource& source_;
  const RequestLimits limits_;
  RequestRoom* const room_;
  // What the request's record and the header lines kept so far hold (held_bytes.h).
  std::size_t kept_bytes_ = 0;
  char buffer_[BufferBytes];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace http
