#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "http/id_context.h"
#include "os/native_path.h"

namespace responder {

// A challenge file could not be opened or read. The message is meant for the client as it
// stands, and ends in the system's text of the error behind it.
class EFileError : public std::runtime_error {
 public:
  explicit EFileError(const std::string& message) : std::runtime_error(message) {}
};

// The whole content of the file at `path`, exactly its bytes, read under os::ReadOnlyFile's
// rules (shared lock, no waiting, regular files only, never a device, at most max_size_bytes).
// With the `context` of a request, room for the body is reserved in the connection's answer room
// before the file is read; a failure to get it (http::EIdNoRoomForAnswer) leaves here, the file
// closed.
//
// Throws EFileError with the message
//   Cannot open file "<full path>". <system text>     when opening, locking or sizing fails
//   Cannot read file "<full path>". <system text>     when reading fails
//   Cannot read file "<full path>". The file ended after <n> of <size> bytes
// where <full path> is os::FullPath(path) (8-bit text) with a NUL byte shown as "?", and
// <system text> is
// os::ErrorText of the failing call's own error. The file is closed before it throws.
std::string ReadChallengeFile(const os::NativePath& path, std::int64_t max_size_bytes,
                              const http::TIdContext* context = nullptr);

}  // namespace responder
