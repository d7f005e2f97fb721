#include <string.h>

#include <string>

#include "os/error_text.h"

namespace os {

std::string SocketErrorText(Error error) {
  // strerrordesc_np ignores LC_MESSAGES, so a translated desktop still gets the English text.
  if (const char* text = strerrordesc_np(error.Code())) return text;
  return "Unknown error " + std::to_string(error.Code());
}

}  // namespace os
