#pragma once

#include <cstddef>
#include <string>

#include "http/answer_room.h"

namespace http {

// The connection a request arrived on, as the handler is given it.
struct TIdContext {
  std::string PeerIP;
  unsigned PeerPort = 0;
  // Where its answer asks for room in the server's memory; none outside a server, where there is
  // always room.
  AnswerRoom* Room = nullptr;

  // A handler calls one of these before it makes a body of `bytes`, so that no body is made for
  // which the server has no room: the first tells whether there is some now, the second makes
  // room and waits for it a while, and throws EIdNoRoomForAnswer without.
  bool TryReserveAnswer(std::size_t bytes) const;
  void ReserveAnswer(std::size_t bytes) const;
};

}  // namespace http
