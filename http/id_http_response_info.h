#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "http/id_header_list.h"

namespace http {

// Room in the memory that answers waiting to be sent may hold, as the server keeps it.
class AnswerRoom {
 public:
  // Room for an answer of at least `bytes` in all (header block and body) if there is some now.
  virtual bool TryReserve(std::size_t bytes) = 0;
  // The same, making room and waiting for it a while; throws EIdNoRoomForAnswer when there is
  // none by then.
  virtual void Reserve(std::size_t bytes) = 0;

 protected:
  ~AnswerRoom() = default;
};

// The answer being prepared for one request. Starts as 200 "OK" with an empty body. Every
// answer closes its connection, so there is no keep-alive flag to set.
class TIdHTTPResponseInfo {
 public:
  std::int32_t StatusCode() const { return status_code_; }
  // Also sets the reason phrase from the table of common codes ("Unknown Response Code" else).
  void SetStatusCode(std::int32_t code);
  const std::string& ResponseText() const { return response_text_; }

  // A handler calls one of these before it makes a body of `bytes`, so that no body is made for
  // which the server has no room: the first tells whether there is some now, the second waits
  // for it and throws EIdNoRoomForAnswer without. Outside a server there always is.
  bool TryReserveBody(std::size_t bytes) { return room_ == nullptr || room_->TryReserve(bytes); }
  void ReserveBody(std::size_t bytes) {
    if (room_ != nullptr) room_->Reserve(bytes);
  }
  void SetAnswerRoom(AnswerRoom* room) { room_ = room; }

  std::string BodyText;     // 8-bit text; empty means no body
  std::string ContentType;  // media type of the body; filled in when the answer is written
  TIdHeaderList CustomHeaders;

 private:
  std::int32_t status_code_ = 200;
  std::string response_text_ = "OK";
  AnswerRoom* room_ = nullptr;
};

// The reason phrase for a status code ("Unknown Response Code" for codes outside the table).
const char* ReasonPhrase(std::int32_t code);

}  // namespace http
