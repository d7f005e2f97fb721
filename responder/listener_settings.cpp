#include "responder/listener_settings.h"

namespace responder {

void ApplyListenerSettings(http::TIdHTTPServer& server) {
  http::ServerSettings& settings = server.Settings();
  settings.DefaultPort = ListenerPort;
  settings.Bindings.clear();
  settings.ListenQueue = ListenQueueConnections;
  settings.MaximumHeaderLineCount = MaxHeaderLines;
}

}  // namespace responder
