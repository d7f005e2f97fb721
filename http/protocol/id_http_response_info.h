#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "http/protocol/id_header_list.h"

namespace http {

// The answer being prepared for one request. Starts as 200 "OK" with an empty body. Every
// answer closes its connection, so there is no keep-alive flag to set.
class TIdHTTPResponseInfo {
 public:
  std::int32_t StatusCode() const { return status_code_; }
  // Also sets the reason phrase from the table of common codes ("Unknown Response Code" else).
  void SetStatusCode(std::int32_t code);
  const std::string& ResponseText() const { return response_text_; }

  std::string BodyText;     // 8-bit text; empty means no body
  std::string ContentType;  // media type of the body; filled in when the answer is written
  TIdHeaderList CustomHeaders;

 private:
  std::int32_t status_code_ = 200;
  std::string response_text_ = "OK";
};

// The reason phrase for a status code ("Unknown Response Code" for codes outside the table).
const char* ReasonPhrase(std::int32_t code);

}  // namespace http
