#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace test_support {

// An answer as a client received it, taken apart.
struct HttpAnswer {
  int status = 0;    // 0 unless the status line and every header line arrived
  std::string head;  // status line and header lines, each with its line end
  std::string body;
};

// The status of the status line at the front of `received`, which may still be arriving; 0 when
// it does not start with one.
int StatusOf(std::string_view received);
// What follows the blank line after the header lines; empty until that line has arrived.
std::string BodyOf(std::string_view received);
// The whole answer taken apart; all empty when its head is not complete.
HttpAnswer ParsedAnswer(std::string_view received);
// Whether `received` is a whole "200 OK" answer with exactly `body` after its head.
bool IsOkAnswerWith(std::string_view received, std::string_view body);

// One request on a connection of its own, read until the server closes, taken apart; every wait
// is bounded by `timeout`.
HttpAnswer FetchAnswer(const std::string& ip, std::uint16_t port, std::string_view request,
                       std::chrono::milliseconds timeout);

}  // namespace test_support
