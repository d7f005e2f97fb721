#include <algorithm>

#include "os/socket.h"

namespace os {

void DropSent(std::size_t sent, std::string_view& first, std::string_view& second) {
  const std::size_t from_first = std::min(sent, first.size());
  first.remove_prefix(from_first);
  second.remove_prefix(sent - from_first);
}

Error SendAll(SocketHandle socket, std::string_view first, std::string_view second) {
  while (!first.empty() || !second.empty()) {
    const Result<std::size_t> sent = SendSome(socket, first, second, -1);
    if (!sent) return sent.Failure();
    DropSent(*sent, first, second);
  }
  return Error();
}

}  // namespace os
