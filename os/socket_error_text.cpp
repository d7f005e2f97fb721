#include "os/socket_error_text.h"

#include <string.h>

namespace os {

std::string SocketErrorText(int code) {
  // strerrordesc_np ignores LC_MESSAGES, so a translated desktop still gets the English text.
  if (const char* text = strerrordesc_np(code)) return text;
  return "Unknown error " + std::to_string(code);
}

}  // namespace os
