#include "os/error_text.h"

#include <windows.h>
#include <winsock2.h>

#include <array>

namespace os {
namespace {

constexpr DWORD ErrorTextBufferBytes = 256;

bool IsTrimmedAtEnd(char c) {
  return static_cast<unsigned char>(c) <= 32 || c == '.';
}

}  // namespace

std::string ErrorText(Error error) {
  std::array<char, ErrorTextBufferBytes> buffer{};
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, static_cast<DWORD>(error.Code()), 0, buffer.data(), ErrorTextBufferBytes, nullptr);
  std::string text(buffer.data(), length);
  while (!text.empty() && IsTrimmedAtEnd(text.back())) {
    text.pop_back();
  }
  return text;
}

std::string SocketErrorText(Error error) {
  return "Unknown error " + std::to_string(error.Code());
}

}  // namespace os
