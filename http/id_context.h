#pragma once

#include <string>

namespace http {

// The connection a request arrived on, as the handler is given it.
struct TIdContext {
  std::string PeerIP;
  unsigned PeerPort = 0;
};

}  // namespace http
