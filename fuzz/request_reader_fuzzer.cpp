// Feeds arbitrary bytes to the request reader in arbitrary pieces and checks what it promises:
// bounded reading, and header lines that can never carry a line break or a NUL into an answer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/protocol/answer_writer.h"
#include "http/protocol/request_reader.h"
#include "http/protocol/request_target.h"

namespace {

// The first input byte sets the piece size (and whether an interim answer can be sent), so the
// fuzzer also explores how a request is split across reads.
class PiecewiseSource : public http::ByteSource {
 public:
  PiecewiseSource(std::string_view bytes, std::size_t piece, bool interim_works)
      : bytes_(bytes), piece_(piece), interim_works_(interim_works) {}

  std::size_t Receive(char* buffer, std::size_t size) override {
    const std::size_t count = std::min({size, piece_, bytes_.size()});
    std::copy_n(bytes_.data(), count, buffer);
    bytes_.remove_prefix(count);
    return count;
  }
  bool SendInterim(std::string_view) override { return interim_works_; }

 private:
  std::string_view bytes_;
  std::size_t piece_;
  bool interim_works_;
};

void Require(bool condition) {
  if (!condition) std::abort();
}

bool CarriesNoLineBreak(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    return c == '\r' || c == '\n' || c == '\0' || static_cast<unsigned char>(c) >= 128;
  });
}

// The challenge handler echoes request header values into the answer: whatever the request
// held, the header block must keep one line per header, ended by CR LF, with no other CR or LF.
void RequireEchoStaysOneLineEach(const http::TIdHTTPRequestInfo& request) {
  http::TIdHTTPResponseInfo response;
  constexpr const char* Echoed[] = {"Origin", "Access-Control-Request-Headers",
                                    "Access-Control-Request-Method"};
  for (const char* name : Echoed) {
    const std::string value = request.RequestHeaders.Value(name);
    response.CustomHeaders.SetValue(std::string("X-Echo-") + name, value.empty() ? "*" : value);
  }
  response.BodyText = request.DecodedPath;
  http::PrepareAnswer(response);
  const std::string block = http::AnswerHeaderBlock(response, 0);
  std::size_t lines = 0;
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (block[i] == '\n') {
      Require(i > 0 && block[i - 1] == '\r');
      ++lines;
    } else if (block[i] == '\r') {
      Require(i + 1 < block.size() && block[i + 1] == '\n');
    }
  }
  // Status line, Connection, Content-Type (with a body), Content-Length, Date, the echoes, and
  // the empty line.
  const std::size_t expected = 5 + (response.BodyText.empty() ? 0 : 1) + 3;
  Require(lines == expected);
  Require(block.ends_with("\r\n\r\n"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = (data[0] & 0x7F) + 1;
  const bool interim_works = (data[0] & 0x80) == 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A small maximum count too, so the count limit is reached with short inputs.
  http::RequestLimits limits;
  if (!interim_works) limits.MaximumHeaderLineCount = 4;
  const int maximum_lines = limits.MaximumHeaderLineCount;

  PiecewiseSource source(bytes, piece, interim_works);
  http::RequestReader reader(source, limits);
  http::TIdHTTPRequestInfo request;
  const http::ReadResult result = reader.Read(request);

  switch (result.outcome) {
    case http::ReadOutcome::Complete:
      Require(!request.Command.empty() && !request.URI.empty());
      Require(request.Version.starts_with("HTTP/"));
      Require(request.DecodedPath == http::DecodedPathOf(request.URI));
      Require(request.URI.size() <= http::RequestLimits::MaxRequestLineBytes);
      RequireEchoStaysOneLineEach(request);
      break;
    case http::ReadOutcome::Refuse:
      Require(result.status == 400 || result.status == 417);
      break;
    case http::ReadOutcome::Close:
      break;
  }
  Require(CarriesNoLineBreak(request.URI) && CarriesNoLineBreak(request.Command) &&
          CarriesNoLineBreak(request.Version));
  Require(request.RequestHeaders.Count() <= static_cast<std::size_t>(maximum_lines));
  std::size_t header_bytes = 0;
  for (const auto& line : request.RequestHeaders.Lines()) {
    Require(CarriesNoLineBreak(line));
    Require(!line.empty() && line.size() <= http::RequestLimits::MaxHeaderLineBytes);
    header_bytes += line.size();
  }
  Require(header_bytes <= http::RequestLimits::MaxHeaderBlockBytes);
  return 0;
}
