/*
 * Reads one HTTP request from a byte source into a TIdHTTPRequestInfo: request line, header lines,
 * then body. Bytes pass through one buffer, which ReadLine cuts into cleaned lines and SkipBytes
 * drains, so a stage picks up where the one before stopped. The body is read only to get past it
 * and is not stored. Before text is kept, the total it would lead to is put to room_; the request
 * line sets kept_bytes_ and header lines add to it, which fixes the order of the stages. A failure
 * ends the read at once.
 */
#include "http/protocol/request_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "http/protocol/ascii_text.h"
#include "http/protocol/held_bytes.h"
#include "http/protocol/request_target.h"

namespace http {

namespace {

constexpr ReadResult CompleteResult{ReadOutcome::Complete};
// A Refuse result carries the status code to answer with; Close ends without an answer.
constexpr ReadResult BadRequestResult{ReadOutcome::Refuse, 400};
constexpr ReadResult ExpectationFailedResult{ReadOutcome::Refuse, 417};
constexpr ReadResult NoRoomResult{ReadOutcome::Refuse, 503};
constexpr ReadResult SilentCloseResult{ReadOutcome::Close};
// 2^63 - 1: a larger declared length is refused while it is parsed, before a body byte is skipped.
constexpr std::uint64_t MaxBodyLength = std::numeric_limits<std::int64_t>::max();

// CR and NUL are read as a blank, so that nothing read can carry a line break (or cut a C string)
// into an answer.
char CleanByte(char c) {
  // Each byte maps to exactly one, so cleaning does not change a line's length.
  if (c == '\r' || c == '\0') return ' ';
  return SevenBitOrQuestionMark(c);
}

bool IsHttpVersion(std::string_view version) {
  return version.size() > 5 && version.substr(0, 5) == "HTTP/";
}

}  // namespace

// Overwrites the buffer, so call it only when begin_ == end_, or unread bytes are lost. Receiving
// 0 bytes leaves the buffer empty and counts as the end.
bool RequestReader::FillBuffer() {
  begin_ = 0;
  end_ = source_.Receive(buffer_, sizeof buffer_);
  return end_ > 0;
}

// Takes the whole total to be held, not the increase; without a room_ there is no limit.
bool RequestReader::Fits(std::size_t bytes) {
  return room_ == nullptr || room_->Fit(bytes);
}

// The line grows as std::string would grow it, but only once the room has been given.
bool RequestReader::RoomToAppend(std::string& line, std::size_t more) {
  const std::size_t size = line.size() + more;
  if (size <= line.capacity()) return true;
  // With capacity 100, a need of 110 asks for 200 and a need of 240 asks for 240.
  const std::size_t capacity = std::max(size, 2 * line.capacity());
  if (!Fits(kept_bytes_ + HeapBytesOfCapacity(capacity))) return false;
  line.reserve(capacity);
  return true;
}

// Moves the line into the list, its array grown only once the room has been given.
bool RequestReader::Keep(TIdHeaderList& headers, std::string& line) {
  const std::vector<std::string>& lines = headers.Lines();
  const std::size_t array_before = HeapBytesOfLineArray(lines.capacity());
  // A full array still exists while its lines move to a larger one; kept_bytes_ already counts the
  // old one, so the sum tested below covers both.
  const std::size_t array_grown =
      lines.size() < lines.capacity()
          ? array_before
          : HeapBytesOfLineArray(std::max(TIdHeaderList::UsualLineCount, 2 * lines.capacity()));
  // Measured before the move, after which line no longer holds this text.
  const std::size_t line_bytes = HeapBytes(line);
  if (!Fits(kept_bytes_ + line_bytes + array_grown)) return false;
  headers.Add(std::move(line));
  kept_bytes_ += line_bytes + HeapBytesOfLineArray(lines.capacity()) - array_before;
  return true;
}

// Collects a line across as many buffer fills as it takes. LF ends it, and a CR right before that
// LF is dropped; input that stops before an LF gives Ended, even if part of a line has arrived.
RequestReader::LineStatus RequestReader::ReadLine(std::string& line, std::size_t max_bytes) {
  line.clear();
  // A CR counts only once the byte after it shows that it does not end the line.
  bool ends_in_cr = false;
  for (;;) {
    if (begin_ == end_ && !FillBuffer()) return LineStatus::Ended;
    const char* const start = buffer_ + begin_;
    const std::size_t available = end_ - begin_;
    const auto* const line_feed = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t taken =
        line_feed == nullptr ? available : static_cast<std::size_t>(line_feed - start);
    begin_ += line_feed == nullptr ? taken : taken + 1;
    if (taken > 0) {
      if (!RoomToAppend(line, taken)) return LineStatus::NoRoom;
      const auto appended = static_cast<std::ptrdiff_t>(line.size());
      line.append(start, taken);
      std::transform(line.begin() + appended, line.end(), line.begin() + appended, CleanByte);
      // Taken from the raw byte, since CleanByte has made the CR a blank. When taken is 0 the flag
      // keeps its value, so "a\r" in one fill and "\n" in the next still give "a".
      ends_in_cr = start[taken - 1] == '\r';
    }
    // Tested after each piece, so an endless line stops within one buffer of the limit. With a
    // limit of 0, a lone CR passes: 1 - 1 = 0.
    if (line.size() - (ends_in_cr ? 1 : 0) > max_bytes) return LineStatus::TooLong;
    if (line_feed != nullptr) {
      if (ends_in_cr) line.pop_back();
      return LineStatus::Ok;
    }
  }
}

std::optional<ReadResult> RequestReader::ReadLineFailure(std::string& line, std::size_t max_bytes) {
  const LineStatus status = ReadLine(line, max_bytes);
  if (status == LineStatus::Ended) return SilentCloseResult;
  if (status == LineStatus::TooLong) return BadRequestResult;
  if (status == LineStatus::NoRoom) return NoRoomResult;
  return std::nullopt;
}

ReadResult RequestReader::ReadRequestLine(TIdHTTPRequestInfo& request) {
  std::string line;
  for (int empty_lines = 0;; ++empty_lines) {
    if (const std::optional<ReadResult> failure =
            ReadLineFailure(line, RequestLimits::MaxRequestLineBytes))
      return *failure;
    if (!line.empty()) break;
    // Eight empty lines pass; the ninth is refused.
    if (empty_lines >= RequestLimits::MaxLeadingEmptyLines) return BadRequestResult;
  }
  const std::string_view text = line;
  // Splitting at the outer blanks keeps inner ones in the target: "GET /a b HTTP/1.1" asks for "/a
  // b", while "GET /" has a single blank and is refused.
  const auto first_blank = text.find(' ');
  const auto last_blank = text.rfind(' ');
  if (first_blank == 0 || first_blank == std::string_view::npos || first_blank == last_blank) {
    return BadRequestResult;
  }
  const std::string_view target =
      TrimmedLineBlanks(text.substr(first_blank + 1, last_blank - first_blank - 1));
  const std::string_view version = text.substr(last_blank + 1);
  if (target.empty() || !IsHttpVersion(version)) return BadRequestResult;
  // The query and the decoded path are no longer than the target.
  const std::size_t record_bytes = HeapBytesOfCapacity(first_blank) +
                                   3 * HeapBytesOfCapacity(target.size()) +
                                   HeapBytesOfCapacity(version.size());
  // The line is counted too, since it still exists while its parts are copied.
  if (!Fits(HeapBytes(line) + record_bytes)) return NoRoomResult;
  request.Command = text.substr(0, first_blank);
  request.URI = target;
  request.Version = version;
  request.QueryParams = TargetQuery(target);
  request.DecodedPath = DecodedPathOf(target);
  // Sets the count afresh from the real capacities; Keep builds on this value.
  kept_bytes_ = HeapBytes(request);
  return CompleteResult;
}

ReadResult RequestReader::ReadHeaderLines(TIdHeaderList& headers) {
  std::size_t block_bytes = 0;
  int count = 0;
  std::string line;
  for (;;) {
    if (const std::optional<ReadResult> failure =
            ReadLineFailure(line, RequestLimits::MaxHeaderLineBytes))
      return *failure;
    if (line.empty()) return CompleteResult;
    // The empty line that ends the block is not counted; with 1024 allowed, the 1025th line
    // closes.
    if (++count > limits_.MaximumHeaderLineCount) return SilentCloseResult;
    block_bytes += line.size();
    if (block_bytes > RequestLimits::MaxHeaderBlockBytes) return BadRequestResult;
    if (!Keep(headers, line)) return NoRoomResult;
  }
}

bool RequestReader::SkipBytes(std::uint64_t count) {
  while (count > 0) {
    if (begin_ == end_ && !FillBuffer()) return false;
    const std::size_t step =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - begin_));
    begin_ += step;
    count -= step;
  }
  return true;
}

ReadResult RequestReader::ReadChunkedBody() {
  std::string line;
  for (;;) {
    if (const std::optional<ReadResult> failure =
            ReadLineFailure(line, RequestLimits::MaxHeaderLineBytes))
      return *failure;
    // "1A;x=1" gives "1A", 26 bytes; without a ";" find returns npos and substr keeps the whole
    // line.
    const std::string_view size_text =
        TrimmedLineBlanks(std::string_view(line).substr(0, line.find(';')));
    const std::optional<std::uint64_t> size = ParseUnsigned(size_text, 16, MaxBodyLength);
    if (!size) return BadRequestResult;
    if (*size == 0) break;
    if (!SkipBytes(*size)) return SilentCloseResult;
    // The chunk's data must end right there, in CR LF.
    if (const std::optional<ReadResult> failure = ReadLineFailure(line, 0)) return *failure;
  }
  // Trailer lines are read under the same limits as header lines and dropped.
  TIdHeaderList trailers;
  return ReadHeaderLines(trailers);
}

ReadResult RequestReader::ReadBody(const TIdHTTPRequestInfo& request) {
  const TIdHeaderList& headers = request.RequestHeaders;
  const std::string transfer_coding = headers.Value("Transfer-Encoding");
  const bool chunked = !transfer_coding.empty();
  // With a transfer coding, Content-Length is not looked at. Only "chunked" alone is accepted, so
  // "gzip, chunked" gets 400.
  if (chunked && !EqualsIgnoringCase(transfer_coding, "chunked")) return BadRequestResult;
  std::uint64_t length = 0;
  if (!chunked) {
    const std::string length_text = headers.Value("Content-Length");
    if (!length_text.empty()) {
      const std::optional<std::uint64_t> parsed = ParseUnsigned(length_text, 10, MaxBodyLength);
      if (!parsed) return BadRequestResult;
      length = *parsed;
    }
  }
  const std::string expectation = headers.Value("Expect");
  if (!expectation.empty()) {
    if (!EqualsIgnoringCase(expectation, "100-continue")) return ExpectationFailedResult;
    // The interim answer must go out before the body is read, because the client may hold the body
    // back until it arrives; a malformed length has been refused by this point.
    const bool announces_body = chunked || length > 0;
    if (announces_body && request.Version != "HTTP/1.0" && !source_.SendInterim(ContinueAnswer)) {
      return SilentCloseResult;
    }
  }
  if (chunked) return ReadChunkedBody();
  // Without a Content-Length, length stays 0 and SkipBytes succeeds without receiving anything.
  return SkipBytes(length) ? CompleteResult : SilentCloseResult;
}

ReadResult RequestReader::Read(TIdHTTPRequestInfo& request) {
  if (const ReadResult result = ReadRequestLine(request); result.outcome != ReadOutcome::Complete) {
    return result;
  }
  if (const ReadResult result = ReadHeaderLines(request.RequestHeaders);
      result.outcome != ReadOutcome::Complete) {
    return result;
  }
  return ReadBody(request);
}

}  // namespace http
