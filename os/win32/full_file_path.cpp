#include "os/win32/full_file_path.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "os/win32/folder_separator.h"

namespace os {
namespace {

constexpr std::wstring_view DevicePrefix = L"\\\\.\\";
constexpr std::wstring_view LongPrefix = L"\\\\?\\";
constexpr std::wstring_view UncPrefix = L"\\\\";
constexpr std::wstring_view LongUncPrefix = L"\\\\?\\UNC\\";

// GetFullPathNameW, with as much room as the result needs.
Result<std::wstring> ExpandedPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return Error(static_cast<int>(GetLastError()));
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    // Too small: the length asked for counts the terminating zero.
    full.resize(length);
  }
}

// Where the last name of a path that is still to be expanded begins.
std::size_t LastNameStart(const std::wstring& path) {
  const auto separator =
      std::find_if(path.rbegin(), path.rend(), IsFolderSeparatorBeforeExpansion<wchar_t>);
  return static_cast<std::size_t>(separator.base() - path.begin());
}

}  // namespace

bool IsDevicePath(const std::wstring& full_path) {
  return full_path.starts_with(DevicePrefix);
}

Result<std::wstring> FullFilePath(const std::wstring& path) {
  Result<std::wstring> full = ExpandedPath(path);
  if (!full || !IsDevicePath(*full) || IsDevicePath(path)) return full;
  // The expansion took the name for a device; it is a file name in its folder all the same, with
  // the trailing dots and blanks that the expansion drops from any other name dropped too.
  const std::size_t name_start = LastNameStart(path);
  const std::size_t name_end = std::max(path.find_last_not_of(L". ") + 1, name_start);
  Result<std::wstring> folder = ExpandedPath(name_start == 0 ? L"." : path.substr(0, name_start));
  if (!folder) return folder;
  if (!folder->ends_with(FolderSeparator)) folder->push_back(FolderSeparator);
  folder->append(path, name_start, name_end - name_start);
  return folder;
}

std::wstring LongPathForm(const std::wstring& full_path) {
  if (full_path.starts_with(LongPrefix) || IsDevicePath(full_path)) return full_path;
  if (full_path.starts_with(UncPrefix)) {
    return std::wstring(LongUncPrefix).append(full_path, UncPrefix.size());
  }
  return std::wstring(LongPrefix).append(full_path);
}

}  // namespace os
