#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace http {

// Protocol text is ASCII: names compare, bytes classify and text trims by these rules alone,
// never by the locale.

constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Protocol names (methods, header names, codings) compare without regard to ASCII case.
constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

// Every byte from 128 on stands for "?" wherever text enters or leaves in seven bits: in what is
// read of a request and in the header lines of an answer.
constexpr char SevenBitOrQuestionMark(char c) {
  return static_cast<unsigned char>(c) >= 128 ? '?' : c;
}

// The value of one hexadecimal digit, or -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number that `digits` spell in `base` (10 or 16), or nothing when they are empty, hold
// another character, or spell more than `max`.
constexpr std::optional<std::uint64_t> ParseUnsigned(std::string_view digits, unsigned base,
                                                     std::uint64_t max) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return std::nullopt;
    if (value > (max - static_cast<std::uint64_t>(digit)) / base) return std::nullopt;
    value = value * base + static_cast<std::uint64_t>(digit);
  }
  return value;
}

// Appends `value`, which is not negative, in decimal with at least `width` (at most 4) digits,
// zeros in front.
inline void AppendDigits(std::string& out, std::int64_t value, int width) {
  char digits[24];
  char* const end = digits + sizeof digits;
  char* first = end;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (end - first < width) *--first = '0';
  out.append(first, end);
}

// The blanks within a protocol line: space and tab.
constexpr bool IsLineBlank(char c) {
  return c == ' ' || c == '\t';
}

// Space and every control character: what header values are trimmed of.
constexpr bool IsBlankOrControl(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

template <class Predicate>
constexpr std::string_view TrimmedWhere(std::string_view text, Predicate trimmed) {
  while (!text.empty() && trimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && trimmed(text.back())) text.remove_suffix(1);
  return text;
}

constexpr std::string_view TrimmedLineBlanks(std::string_view text) {
  return TrimmedWhere(text, IsLineBlank);
}

constexpr std::string_view TrimmedBlanksAndControls(std::string_view text) {
  return TrimmedWhere(text, IsBlankOrControl);
}

}  // namespace http
