/*
 * Looks up reason phrases by status code and stores the phrase together with its code.
 * SetStatusCode writes both fields in one step, so the pair in a response agrees with the table,
 * as do the starting values 200 and "OK".
 */
#include "http/protocol/id_http_response_info.h"

namespace http {

namespace {

// The phrase points at a string literal, so what ReasonPhrase returns stays valid for the whole
// run and must not be freed.
struct StatusPhrase {
  std::int32_t code;
  const char* phrase;
};

// The common codes of HTTP/1.1 (RFC 9110, section 15), in ascending order.
constexpr StatusPhrase StatusPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
};

}  // namespace

const char* ReasonPhrase(std::int32_t code) {
  // 404 gives "Not Found", while 306, which the table lacks, falls through to the text below;
  // SetStatusCode stores such a code all the same.
  for (const auto& entry : StatusPhrases) {
    if (entry.code == code) return entry.phrase;
  }
  return "Unknown Response Code";
}

void TIdHTTPResponseInfo::SetStatusCode(std::int32_t code) {
  status_code_ = code;
  response_text_ = ReasonPhrase(code);
}

}  // namespace http
