#include "responder/listener_settings.h"

namespace responder {

void ApplyListenerSettings(http::TIdHTTPServer& server) {
  server.SetDefaultPort(ListenerPort);
  server.SetBindings({});
  server.SetListenQueue(ListenQueueConnections);
  server.SetMaximumHeaderLineCount(MaxHeaderLines);
}

}  // namespace responder
