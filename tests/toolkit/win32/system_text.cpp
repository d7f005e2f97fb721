/*
 * Converts test text and paths to their Windows form. Text goes through UTF-16, since the Windows
 * calls convert to the ANSI code page from there.
 */
#include "tests/toolkit/system_text.h"

#include <windows.h>

#include <algorithm>

namespace toolkit_test {

std::string SystemText(std::u8string_view text) {
  const auto* utf8 = reinterpret_cast<const char*>(text.data());
  const int utf8_size = static_cast<int>(text.size());
  // Called without a buffer, it returns the size needed. The length is given, so no terminating
  // null is counted: U+00C4 is two bytes here and one wide character. Empty text gives 0 and stays
  // empty.
  std::wstring wide(
      static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8, utf8_size, nullptr, 0)),
      L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, utf8_size, wide.data(), static_cast<int>(wide.size()));
  const int wide_size = static_cast<int>(wide.size());
  std::string ansi(static_cast<std::size_t>(WideCharToMultiByte(CP_ACP, 0, wide.data(), wide_size,
                                                                nullptr, 0, nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), wide_size, ansi.data(), static_cast<int>(ansi.size()),
                      nullptr, nullptr);
  return ansi;
}

std::string SystemPath(std::string_view path) {
  std::string windows_path(path);
  std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
  return windows_path;
}

}  // namespace toolkit_test
