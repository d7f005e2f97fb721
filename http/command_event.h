#pragma once

#include <functional>

#include "http/id_context.h"
#include "http/protocol/id_http_request_info.h"
#include "http/protocol/id_http_response_info.h"

namespace http {

// The request handler of the server component.
using TIdHTTPCommandEvent =
    std::function<void(TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo&)>;

}  // namespace http
