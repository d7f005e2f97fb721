#pragma once

#include <string>

#include "os/error.h"

namespace os {

// Where a path leads as a file, worked out before anything is opened.
//
// The full path as the system expands it (GetFullPathNameW, any length: relative to the current
// directory, "." and ".." resolved, trailing dots and blanks of a name dropped), except for a
// name that the system keeps for a device in every folder (CON, NUL.txt, "COM1 ", CONIN$, ...):
// that is the file of that name in its expanded folder, like any other name (trailing dots and
// blanks dropped: "CON " is the file CON). Only a path that itself names the device namespace
// (\\.\COM1) expands to a device path. Fails with the system's error when the path cannot be
// expanded.
Result<std::wstring> FullFilePath(const std::wstring& path);

// Whether a full path names a device (\\.\...) rather than a file.
bool IsDevicePath(const std::wstring& full_path);

// The form of a full path that the wide calls take as it stands, whatever its length and names:
// \\?\C:\..., \\?\UNC\server\share\... A path already in that form, or a device path, is
// returned unchanged.
std::wstring LongPathForm(const std::wstring& full_path);

}  // namespace os
