#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "http/protocol/id_http_response_info.h"

namespace http {

// The bytes of an answer (RFC 9112, section 4 and 6). Pure functions; the caller sends them.

// The media type given to a body that has none.
inline constexpr std::string_view DefaultContentType = "text/html; charset=ISO-8859-1";

// The body of the error answer for a handler's failure message. The body goes out as HTML, and a
// message may carry what the client sent (a token in a file path), so "<", ">" and "&" become
// character references; every other byte stays as it is.
std::string ErrorAnswerBody(std::string_view message);

// Gives a non-empty body without a media type the default one.
void PrepareAnswer(TIdHTTPResponseInfo& response);

// The header block, sent in one write: "HTTP/1.1 <code> <phrase>", then "Connection: close",
// "Content-Type" (only with a body), "Content-Length" (0 without a body), "Date" (an HTTP date,
// http/protocol/utc_time_text.h), then the
// custom header lines unchanged, and an empty line; each line ends in CR LF and every byte >= 128
// is written as "?". A HEAD answer gets the same block as the GET answer would.
std::string AnswerHeaderBlock(const TIdHTTPResponseInfo& response, std::int64_t unix_seconds);
// What that header block takes at most, known before it is made.
std::size_t AnswerHeaderBlockBound(const TIdHTTPResponseInfo& response);

// Whether body bytes follow the header block: a non-empty body and a method other than HEAD.
bool AnswerCarriesBody(const TIdHTTPResponseInfo& response, bool head_request);

}  // namespace http
