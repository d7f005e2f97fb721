// What a request being read asks of its room: it asks before it holds more, a request refused
// room gets a bare 503, and a challenge request from an authority stays within the allowance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>

#include "http/protocol/held_bytes.h"
#include "http/protocol/request_reader.h"
#include "http/request_budget.h"

namespace {

using http::ReadOutcome;

class WholeSource : public http::ByteSource {
 public:
  explicit WholeSource(std::string bytes, std::size_t piece)
      : bytes_(std::move(bytes)), piece_(piece) {}
  // Hands out at most piece_ bytes a call and returns 0 once all are gone, which tells the reader
  // that the input has ended.
  std::size_t Receive(char* buffer, std::size_t size) override {
    const std::size_t count = std::min({size, piece_, bytes_.size() - position_});
    std::copy_n(bytes_.data() + position_, count, buffer);
    position_ += count;
    return count;
  }
  bool SendInterim(std::string_view) override { return true; }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t position_ = 0;
};

// A room of a fixed size that remembers the most it was asked for.
class CountingRoom : public http::RequestRoom {
 public:
  explicit CountingRoom(std::size_t limit) : limit_(limit) {}
  // bytes is compared with the limit by itself and not added to earlier calls, so it is treated as
  // the total wanted. The maximum is noted before the answer is given, so a request that is turned
  // down counts in Largest as well.
  bool Fit(std::size_t bytes) override {
    largest_ = std::max(largest_, bytes);
    return bytes <= limit_;
  }
  std::size_t Largest() const { return largest_; }

 private:
  std::size_t limit_;
  std::size_t largest_ = 0;
};

// What an ACME authority sends for an HTTP-01 challenge, give or take its user agent.
const std::string AuthorityRequest =
    "GET /.well-known/acme-challenge/LoqXcYV8q5ONbJQxbmR7SCTNo3tiAXDfowyjxAjEuX0 HTTP/1.1\r\n"
    "Host: example.org\r\n"
    "User-Agent: Mozilla/5.0 (compatible; Let's Encrypt validation server; "
    "+https://www.letsencrypt.org)\r\n"
    "Accept: */*\r\n"
    "Accept-Encoding: gzip\r\n"
    "Connection: close\r\n\r\n";

// bytes_each counts a line without its CR LF and must be at least the length of the name part, or
// the unsigned subtraction wraps round to a huge size. Numbering from 1000 keeps the names equally
// wide: "X-1000: " has 8 characters, so a 20-byte line gets 12 of filler.
std::string HeaderLines(int count, std::size_t bytes_each) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    const std::string name = "X-" + std::to_string(1000 + i) + ": ";
    lines += name + std::string(bytes_each - name.size(), 'v') + "\r\n";
  }
  return lines;
}

struct RoomCase {
  const char* comment;
  std::string request;
  std::size_t room_bytes;
  ReadOutcome outcome;
  int status;
};

void PrintTo(const RoomCase& c, std::ostream* out) {
  *out << c.comment;
}

class RequestRoomTable : public testing::TestWithParam<RoomCase> {};

TEST_P(RequestRoomTable, ARequestThatFindsNoRoomGets503_AndNothingBeyondItIsAskedFor) {
  const RoomCase& c = GetParam();
  // The outcome has to be the same however the bytes arrive: in one go, singly or 700 at a time.
  for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{1}, std::size_t{700}}) {
    WholeSource source(c.request, piece);
    CountingRoom room(c.room_bytes);
    http::TIdHTTPRequestInfo request;
    // The empty braces leave the limits at their defaults, so a refusal can come from the limits
    // or from the room, and the status tells which: 400 or 503.
    const http::ReadResult result = http::RequestReader(source, {}, &room).Read(request);
    EXPECT_EQ(result.outcome, c.outcome) << "piece " << piece;
    if (c.outcome == ReadOutcome::Refuse) {
      EXPECT_EQ(result.status, c.status) << "piece " << piece;
    }
    if (c.outcome == ReadOutcome::Complete) {
      // What it asked for covers what the request holds.
      EXPECT_GE(room.Largest(), http::HeapBytes(request)) << "piece " << piece;
    }
  }
}

// Has no closing empty line, so that rows can append header lines and then end the block
// themselves.
const std::string Start = "GET /a HTTP/1.1\r\nHost: t\r\n";
// The request line has 8014 characters, just under the 8 KiB line limit, so in a room of 4 KiB it
// is the room that refuses it and not the limit.
const std::string LongTarget = "GET /" + std::string(8000, 't') + " HTTP/1.1\r\nHost: t\r\n\r\n";

// In the row with 1000 short lines the text alone is 20000 bytes against a room of 16384, and 1001
// headers are still below the limit of 1024, so the 503 is due to the room. The 64 long lines take
// 64128 bytes with their line ends, which stays below the 64 KiB limit on the block.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestRoomTable,
    testing::Values(
        RoomCase{"an authority's request in a room of the allowance", AuthorityRequest,
                 http::RequestBudget::AllowanceBytes, ReadOutcome::Complete, 0},
        RoomCase{"64 KB of header lines with room for them", Start + HeaderLines(64, 1000) + "\r\n",
                 256 * 1024, ReadOutcome::Complete, 0},
        RoomCase{"a folded 62 KB header with room for it",
                 Start + "Origin: a\r\n" + HeaderLines(62, 1000) + "\r\n", 256 * 1024,
                 ReadOutcome::Complete, 0},
        RoomCase{"64 KB of header lines in a room of 16 KiB",
                 Start + HeaderLines(64, 1000) + "\r\n", 16 * 1024, ReadOutcome::Refuse, 503},
        RoomCase{"1000 short lines in a room of 16 KiB", Start + HeaderLines(1000, 20) + "\r\n",
                 16 * 1024, ReadOutcome::Refuse, 503},
        RoomCase{"an 8 KB target in a room of 4 KiB", LongTarget, 4 * 1024, ReadOutcome::Refuse,
                 503},
        RoomCase{"an 8 KB target with room for it", LongTarget, 64 * 1024, ReadOutcome::Complete,
                 0},
        RoomCase{"a line over the limit is still a 400 with room for it",
                 Start + "X-Long: " + std::string(9000, 'l') + "\r\n\r\n", 256 * 1024,
                 ReadOutcome::Refuse, 400}));

TEST(RequestRoom, AnAuthoritysRequestNeedsWellUnderHalfTheAllowance) {
  WholeSource source(AuthorityRequest, 1 << 20);
  CountingRoom room(http::RequestBudget::AllowanceBytes);
  http::TIdHTTPRequestInfo request;
  // ASSERT stops the test here, since a read that broke off early may have asked for little and
  // would then pass the check below for the wrong reason.
  ASSERT_EQ(http::RequestReader(source, {}, &room).Read(request).outcome, ReadOutcome::Complete);
  EXPECT_LT(room.Largest(), http::RequestBudget::AllowanceBytes / 2);
}

TEST(RequestRoom, WhatARequestHoldsCountsEveryKeptLineAndTheArrayOfThem) {
  WholeSource source(Start + HeaderLines(64, 1000) + "\r\n", 1 << 20);
  http::TIdHTTPRequestInfo request;
  // No room is passed, so nothing is asked for during this read and the count comes from the
  // finished request alone.
  ASSERT_EQ(http::RequestReader(source, {}).Read(request).outcome, ReadOutcome::Complete);
  // 65 lines of their text at least, and an array of 65 strings.
  EXPECT_GE(http::HeapBytes(request), 64 * 1000 + 65 * sizeof(std::string));
  // The upper bound allows for spare capacity: an array that grows by doubling has 128 places when
  // it holds 65 strings, and the factor 2 leaves slack for the text.
  EXPECT_LT(http::HeapBytes(request), 2 * (64 * 1000 + 128 * sizeof(std::string)));
}

}  // namespace
