/*
 * Replaces the server's whole settings object with a default-constructed one.
 */
#include "responder/listener_settings.h"

namespace responder {

void ApplyListenerSettings(http::TIdHTTPServer& server) {
  server.Settings() = http::ServerSettings{};
}

}  // namespace responder
