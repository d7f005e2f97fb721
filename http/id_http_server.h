#pragma once

#include <memory>
#include <vector>

#include "http/command_event.h"
#include "http/served_request.h"
#include "http/server_settings.h"

namespace http {

// The HTTP/1.1 server component: while active, a listener (listener.h) with one listening
// socket per binding and one thread per connection, one request per connection. How a
// connection is served, and what its handler may throw, is in http_connection.h.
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
  // Told of every answer (served_request.h); none by default.
  void SetOnRequestServed(TIdRequestServedEvent observer);

  // While loading (between BeginLoading and Loaded) an assignment of true is only recorded; the
  // start happens at Loaded. A failed start throws EIdCouldNotBindSocket or EIdSocketError and
  // leaves the server inactive with no socket open and no thread running.
  void SetActive(bool active);
  bool Active() const;
  void BeginLoading();
  void Loaded();

  // The addresses and ports actually listened on, in binding order (empty while inactive): the
  // one way to learn which port the system chose where DefaultPort is 0.
  std::vector<Binding> ListeningAddresses() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace http
