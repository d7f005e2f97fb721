#include "os/error_text.h"

#include <string.h>

#include <array>

namespace os {
namespace {

// Long enough for every message glibc has; a longer one is cut, never overrun.
constexpr std::size_t ErrorTextBufferBytes = 256;

// strerror_r comes in two variants: the GNU one returns the text (which may be a static string
// rather than the buffer), the XSI one returns 0 and fills the buffer. Overloading on the result
// type picks the right reading for whichever one the C library declares.
[[maybe_unused]] const char* TextOf(int result, const char* buffer) {
  return result == 0 ? buffer : "";
}
[[maybe_unused]] const char* TextOf(const char* result, const char* /*buffer*/) {
  return result != nullptr ? result : "";
}

bool IsTrimmedAtEnd(char c) {
  return static_cast<unsigned char>(c) <= 32 || c == '.';
}

}  // namespace

std::string ErrorText(Error error) {
  std::array<char, ErrorTextBufferBytes> buffer{};
  std::string text = TextOf(strerror_r(error.Code(), buffer.data(), buffer.size()), buffer.data());
  while (!text.empty() && IsTrimmedAtEnd(text.back())) {
    text.pop_back();
  }
  return text;
}

}  // namespace os
