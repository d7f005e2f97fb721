#pragma once

#include <string>

#include "http/protocol/id_header_list.h"

namespace http {

// One parsed request, made by the listener and owned by its connection. The handler only reads it.
struct TIdHTTPRequestInfo {
  std::string Command;      // the method word as received
  std::string URI;          // the request target as received (bytes >= 128 read as "?")
  std::string Version;      // e.g. "HTTP/1.1"
  std::string QueryParams;  // the target's text after its first "?"
  std::string DecodedPath;  // percent-decoded path, without query and fragment
  TIdHeaderList RequestHeaders;
  std::string RemoteIP;
};

}  // namespace http
