#include "http/id_context.h"

#include "http/id_exception.h"

namespace http {

bool TIdContext::TryReserveAnswer(std::size_t bytes) const {
  return AnswerRoom == nullptr || AnswerRoom->TryHold(bytes);
}

void TIdContext::ReserveAnswer(std::size_t bytes) const {
  if (AnswerRoom != nullptr && !AnswerRoom->Hold(bytes)) throw EIdNoRoomForAnswer();
}

}  // namespace http
