#include "os/read_only_file.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "os/win32/full_file_path.h"

// The failures of ReadOnlyFile::Open and their error codes here:
//   no such file, or a name that holds a NUL byte      ERROR_FILE_NOT_FOUND (2)
//   a device name (NUL, CON, COM1, ...) with no file   ERROR_FILE_NOT_FOUND (2)
//     of that name in the folder, or a device path
//   no such folder on the way                          ERROR_PATH_NOT_FOUND (3)
//   a folder                                           ERROR_ACCESS_DENIED (5)
//   a writer holds the file open with write access     ERROR_SHARING_VIOLATION (32)
//   opened, yet no disk file                           ERROR_INVALID_NAME (123)
//   more than max_size_bytes                           ERROR_FILE_TOO_LARGE (223)
//   any other failing call                             that call's own

namespace os {
namespace {

// A moved-from object holds no handle.
constexpr std::intptr_t NoHandle = -1;

HANDLE HandleOf(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

Error LastError() {
  return Error(static_cast<int>(GetLastError()));
}

// Other readers may hold the file at the same time; a handle with write or delete access
// anywhere else makes the open fail with a sharing violation, and no writer can open it while it
// is held, so the content is never read half-written.
constexpr DWORD ShareMode = FILE_SHARE_READ;

// Only a path into the device namespace comes this far as a device: like a name in a folder
// that holds no such file, it names no file.
constexpr int DevicePathError = ERROR_FILE_NOT_FOUND;

// What opens yet is no disk file (a pipe reached through a link, say) is, for a file, invalid.
constexpr int NotADiskFileError = ERROR_INVALID_NAME;

// One ReadFile call takes a 32-bit count; larger files are read in pieces of this size.
constexpr std::size_t ReadPieceBytes = 1u << 30;

class HandleCloser {
 public:
  explicit HandleCloser(HANDLE handle) : handle_(handle) {}
  ~HandleCloser() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

Result<std::int64_t> SizeOf(HANDLE file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return LastError();
  return static_cast<std::int64_t>(size.QuadPart);
}

}  // namespace

Result<ReadOnlyFile> ReadOnlyFile::Open(const NativePath& path, std::int64_t max_size_bytes) {
  // CreateFileW takes a C string and would open the name cut at the NUL; such a name names no
  // file.
  if (path.find(L'\0') != NativePath::npos) return Error(ERROR_FILE_NOT_FOUND);
  // Worked out before the open, so that a device is never opened, not even for a moment: the
  // long form is taken as it stands, device names and all, at any length.
  const Result<std::wstring> full = FullFilePath(path);
  if (!full) return full.Failure();
  if (IsDevicePath(*full)) return Error(DevicePathError);
  const HANDLE file = CreateFileW(LongPathForm(*full).c_str(), GENERIC_READ, ShareMode, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  HandleCloser closer(file);

  SetLastError(NO_ERROR);
  if (GetFileType(file) != FILE_TYPE_DISK) {
    const DWORD error = GetLastError();
    return Error(error != NO_ERROR ? static_cast<int>(error) : NotADiskFileError);
  }
  const Result<std::int64_t> size = SizeOf(file);
  if (!size) return size.Failure();
  if (*size > max_size_bytes) return Error(ERROR_FILE_TOO_LARGE);
  return ReadOnlyFile(reinterpret_cast<std::intptr_t>(closer.Release()), *size);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : handle_(std::exchange(other.handle_, NoHandle)), size_(other.size_) {}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ != NoHandle) CloseHandle(HandleOf(handle_));
}

Result<std::string> ReadOnlyFile::ReadAll() const {
  std::string content(static_cast<std::size_t>(size_), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    // Each read names its offset, so the file pointer plays no part and every call reads from
    // the start.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(done) >> 32);
    const auto wanted = static_cast<DWORD>(std::min(content.size() - done, ReadPieceBytes));
    DWORD got = 0;
    if (!ReadFile(HandleOf(handle_), content.data() + done, wanted, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return LastError();
    }
    if (got == 0) break;
    done += got;
  }
  content.resize(done);
  return content;
}

}  // namespace os
