#pragma once

#include <cstdint>

#include "http/id_context.h"
#include "http/protocol/id_http_request_info.h"
#include "http/protocol/id_http_response_info.h"

namespace responder {

// A key authorization is under a hundred bytes; a larger file than this is refused as "File too
// large" rather than held in memory for a client that may never read it.
inline constexpr std::int64_t MaxChallengeFileBytes = 16 * 1024 * 1024;

// Answers an HTTP-01 challenge request (RFC 8555, section 8.3) and adds the cross-origin headers.
//
// A DecodedPath of "/.well-known/acme-challenge/<token>", where the token holds no "\", "/" or
// ":", is answered with the whole content of the file named <token> in the folder of the
// program's executable, status 200. Every call that does not throw adds the six cross-origin
// headers to CustomHeaders. A file that cannot be opened throws with the message
// `Cannot open file "<full path>". <system text>` and leaves the response untouched. Room for
// the body is reserved in the connection's answer room (TIdContext::ReserveAnswer) before the
// file is read.
void HandleChallengeRequest(const http::TIdContext& context,
                            const http::TIdHTTPRequestInfo& request,
                            http::TIdHTTPResponseInfo& response);

}  // namespace responder
