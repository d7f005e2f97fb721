#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "http/id_context.h"
#include "http/id_http_request_info.h"
#include "http/id_http_response_info.h"
#include "http/server_settings.h"

namespace http {

using TIdHTTPCommandEvent =
    std::function<void(TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo&)>;

// The HTTP/1.1 server component: one listening socket per binding, one listener thread per
// socket, one new thread per accepted connection, one request per connection.
//
// The handler runs on the connection's thread for GET, HEAD and POST (see method_rule.h); other
// methods get 200 "OK" with no body. A handler that throws EIdSocketError ends the connection
// without an answer; any other exception becomes 500 with its message as the body. Requests the
// reader refuses (see request_reader.h) get a bare 400 or 417 answer, or none. Every answer
// closes its connection.
class TIdHTTPServer {
 public:
  TIdHTTPServer();
  // Stops first when active: returns only when every connection thread has ended.
  ~TIdHTTPServer();
  TIdHTTPServer(const TIdHTTPServer&) = delete;
  TIdHTTPServer& operator=(const TIdHTTPServer&) = delete;

  // Change the settings only while inactive.
  ServerSettings& Settings();
  const ServerSettings& Settings() const;
  void SetOnCommandGet(TIdHTTPCommandEvent handler);

  // While loading (between BeginLoading and Loaded) an assignment of true is only recorded; the
  // start happens at Loaded. A failed start throws EIdCouldNotBindSocket or EIdSocketError and
  // leaves the server inactive with no socket open and no thread running.
  void SetActive(bool active);
  bool Active() const;
  void BeginLoading();
  void Loaded();

  // The addresses and ports actually listened on, in binding order (empty while inactive).
  std::vector<Binding> ListeningAddresses() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace http
