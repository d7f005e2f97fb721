#include "http/protocol/request_target.h"

#include <algorithm>
#include <cstdint>

#include "http/protocol/ascii_text.h"

namespace http {

namespace {

// UTF-8 form of one UTF-16 code unit; a lone surrogate gets the plain three-byte form.
void AppendUtf16UnitAsUtf8(std::string& out, unsigned unit) {
  if (unit < 0x80) {
    out += static_cast<char>(unit);
  } else if (unit < 0x800) {
    out += static_cast<char>(0xC0 | (unit >> 6));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

bool IsSlash(char c) {
  return c == '/' || c == '\\';
}

bool IsSchemeChar(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool IsScheme(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsSchemeChar(text[i], i == 0)) return false;
  }
  return true;
}

// Step 2: backslashes to slashes in the range that counts, then the fragment cut off.
std::string WithSlashesAndNoFragment(std::string_view target) {
  std::string path(target);
  std::size_t begin = 0;
  if (const auto colon = path.find(':'); colon != std::string::npos) {
    begin = colon + 1;
    if (begin + 1 < path.size() && IsSlash(path[begin]) && IsSlash(path[begin + 1])) begin += 2;
  }
  const auto hash = path.find('#');
  const std::size_t end = hash == std::string::npos ? path.size() : hash;
  for (std::size_t i = begin; i < end; ++i) {
    if (path[i] == '\\') path[i] = '/';
  }
  if (hash != std::string::npos) path.resize(hash);
  return path;
}

// Step 3: "scheme://authority/rest" counts as "/rest".
std::string_view WithoutSchemeAndAuthority(std::string_view path, std::string& storage) {
  const auto separator = path.find("://");
  if (separator == std::string_view::npos || !IsScheme(path.substr(0, separator))) return path;
  const auto slash = path.find('/', separator + 3);
  const std::string_view rest =
      slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  storage.reserve(rest.size() + 1);
  storage.push_back('/');
  storage.append(rest);
  return storage;
}

// Length of the UTF-8 sequence that `lead` starts, or 0 when it starts none.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// None of the characters that the steps of DecodedPathOf act on (a backslash, a fragment, a
// scheme's colon, a percent escape, UTF-8): the target is its own decoded path.
bool IsPlainPath(std::string_view target) {
  return std::all_of(target.begin(), target.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && c != '%' && c != '\\' && c != '#' && c != ':';
  });
}

}  // namespace

std::string_view TargetQuery(std::string_view target) {
  const auto question = target.find('?');
  return question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    ++i;
    const bool wide = i < text.size() && (text[i] == 'u' || text[i] == 'U');
    if (wide) ++i;
    const std::string_view digits = text.substr(i, wide ? 4 : 2);
    i += digits.size();
    const std::optional<std::uint64_t> value = ParseUnsigned(digits, 16, 0xFFFF);
    if (!value) continue;
    if (wide) {
      AppendUtf16UnitAsUtf8(out, static_cast<unsigned>(*value));
    } else {
      out += static_cast<char>(*value);
    }
  }
  return out;
}

std::string Utf8ToLatin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int length = SequenceLength(lead);
    if (length == 1) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    bool whole = length > 0 && i + static_cast<std::size_t>(length) <= bytes.size();
    std::uint32_t code = length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (int k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
      whole = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong three- and four-byte forms, and code points past U+10FFFF, are not characters.
    if (whole &&
        ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))) {
      whole = false;
    }
    if (!whole) {
      out += '?';
      ++i;
      continue;
    }
    out += code <= 0xFF ? static_cast<char>(code) : '?';
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::string DecodedPathOf(std::string_view target) {
  target = target.substr(0, target.find('?'));
  if (target == "*") return "*";
  if (IsPlainPath(target)) return std::string(target);
  const std::string path = WithSlashesAndNoFragment(target);
  std::string storage;
  const std::string_view rest = WithoutSchemeAndAuthority(path, storage);
  const auto last_slash = rest.rfind('/');
  const std::size_t split = last_slash == std::string_view::npos ? 0 : last_slash + 1;
  std::string decoded = Utf8ToLatin1(PercentDecode(rest.substr(0, split)));
  decoded += Utf8ToLatin1(PercentDecode(rest.substr(split)));
  return decoded;
}

}  // namespace http
