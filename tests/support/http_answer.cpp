#include "tests/support/http_answer.h"

#include "tests/support/exchange.h"

namespace test_support {
namespace {

constexpr std::string_view StatusLineStart = "HTTP/1.1 ";
constexpr std::string_view EndOfHead = "\r\n\r\n";

}  // namespace

int StatusOf(std::string_view received) {
  const std::size_t status_end = StatusLineStart.size() + 3;
  if (!received.starts_with(StatusLineStart) || received.size() < status_end) return 0;
  return std::stoi(std::string(received.substr(StatusLineStart.size(), 3)));
}

std::string BodyOf(std::string_view received) {
  const std::size_t end_of_head = received.find(EndOfHead);
  if (end_of_head == std::string_view::npos) return {};
  return std::string(received.substr(end_of_head + EndOfHead.size()));
}

HttpAnswer ParsedAnswer(std::string_view received) {
  const std::size_t end_of_head = received.find(EndOfHead);
  if (end_of_head == std::string_view::npos || !received.starts_with(StatusLineStart)) return {};
  return {StatusOf(received), std::string(received.substr(0, end_of_head + 2)), BodyOf(received)};
}

bool IsOkAnswerWith(std::string_view received, std::string_view body) {
  const HttpAnswer answer = ParsedAnswer(received);
  return answer.head.starts_with("HTTP/1.1 200 OK\r\n") && answer.body == body;
}

HttpAnswer FetchAnswer(const std::string& ip, std::uint16_t port, std::string_view request,
                       std::chrono::milliseconds timeout) {
  return ParsedAnswer(Exchange(ip, port, request, timeout));
}

}  // namespace test_support
