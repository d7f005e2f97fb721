#pragma once

namespace os {

// What separates the folders of a path here, for 8-bit and wide text alike.

// The separator that the system writes, and that paths made here take.
inline constexpr wchar_t FolderSeparator = L'\\';

// What ends a name in a path as the system writes it: "\", and the ":" after a drive letter,
// which starts a path relative to that drive's current folder ("C:token").
template <typename Unit>
constexpr bool IsFolderSeparator(Unit unit) {
  return unit == Unit('\\') || unit == Unit(':');
}

// What ends a name in a path that the system is still to expand (GetFullPathNameW): that reads a
// "/" as "\" too.
template <typename Unit>
constexpr bool IsFolderSeparatorBeforeExpansion(Unit unit) {
  return IsFolderSeparator(unit) || unit == Unit('/');
}

}  // namespace os
