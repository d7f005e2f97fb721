#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/id_context.h"
#include "http/id_http_request_info.h"
#include "http/id_http_response_info.h"

namespace http {

using TIdHTTPCommandEvent =
    std::function<void(TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo&)>;

// One listening address. Port 0 in a binding means "take DefaultPort".
struct TIdSocketHandle {
  std::string IP;  // "0.0.0.0", "::", "127.0.0.1", "::1", ...
  std::uint16_t Port = 0;
};

// The HTTP/1.1 server component: one listening socket per binding, one listener thread per
// socket, one new thread per accepted connection, one request per connection.
//
// The handler runs on the connection's thread for GET, HEAD and POST (the method, or a non-empty
// "X-HTTP-Method-Override", without regard to case); other methods get 200 "OK" with no body. A
// handler that throws EIdSocketError ends the connection without an answer; any other exception
// becomes 500 with its message as the body. Requests the reader refuses (see request_reader.h)
// get a bare 400 or 417 answer, or none. Every answer closes its connection.
class TIdHTTPServer {
 public:
  TIdHTTPServer();
  // Stops first when active: returns only when every connection thread has ended.
  ~TIdHTTPServer();
  TIdHTTPServer(const TIdHTTPServer&) = delete;
  TIdHTTPServer& operator=(const TIdHTTPServer&) = delete;

  // Settings; change them only while inactive.
  void SetDefaultPort(std::uint16_t port);
  std::uint16_t DefaultPort() const;
  // Empty: all IPv4 addresses and, where the system offers IPv6, all IPv6 addresses.
  void SetBindings(std::vector<TIdSocketHandle> bindings);
  void SetListenQueue(int backlog);
  void SetMaximumHeaderLineCount(int count);
  void SetOnCommandGet(TIdHTTPCommandEvent handler);

  // While loading (between BeginLoading and Loaded) an assignment of true is only recorded; the
  // start happens at Loaded. A failed start throws EIdCouldNotBindSocket or EIdSocketError and
  // leaves the server inactive with no socket open and no thread running.
  void SetActive(bool active);
  bool Active() const;
  void BeginLoading();
  void Loaded();

  // The addresses and ports actually listened on, in binding order (empty while inactive).
  std::vector<TIdSocketHandle> ListeningAddresses() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace http
