#include "http/id_http_server.h"

#include "http/id_exception.h"
#include "http/listener.h"
#include "os/socket.h"

namespace http {

class TIdHTTPServer::Impl {
 public:
  void SetActive(bool active) {
    if (loading_) {
      active_when_loaded_ = active;
      return;
    }
    if (active == Active()) return;
    if (active) {
      listener_ = std::make_unique<Listener>(settings_, on_command_get_, on_request_served_);
    } else {
      listener_.reset();
    }
  }

  void Loaded() {
    if (!loading_) return;
    loading_ = false;
    if (active_when_loaded_) SetActive(true);
  }

  std::vector<Binding> ListeningAddresses() const {
    return listener_ ? listener_->Addresses() : std::vector<Binding>();
  }

  ServerSettings& Settings() { return settings_; }
  void SetOnCommandGet(TIdHTTPCommandEvent handler) { on_command_get_ = std::move(handler); }
  void SetOnRequestServed(TIdRequestServedEvent observer) {
    on_request_served_ = std::move(observer);
  }
  bool Active() const { return listener_ != nullptr; }
  void BeginLoading() { loading_ = true; }

 private:
  ServerSettings settings_;
  TIdHTTPCommandEvent on_command_get_;
  TIdRequestServedEvent on_request_served_;
  bool loading_ = false;
  bool active_when_loaded_ = false;
  std::unique_ptr<Listener> listener_;
};

// The socket library is made ready as the component is made, so that a system without one fails
// the building of the window that holds it.
TIdHTTPServer::TIdHTTPServer() : impl_(std::make_unique<Impl>()) {
  if (const os::Error error = os::StartSocketLibrary(); error.Failed()) {
    throw EIdSocketError(error.Code());
  }
}
TIdHTTPServer::~TIdHTTPServer() = default;

ServerSettings& TIdHTTPServer::Settings() {
  return impl_->Settings();
}
const ServerSettings& TIdHTTPServer::Settings() const {
  return impl_->Settings();
}
void TIdHTTPServer::SetOnCommandGet(TIdHTTPCommandEvent handler) {
  impl_->SetOnCommandGet(std::move(handler));
}
void TIdHTTPServer::SetOnRequestServed(TIdRequestServedEvent observer) {
  impl_->SetOnRequestServed(std::move(observer));
}
void TIdHTTPServer::SetActive(bool active) {
  impl_->SetActive(active);
}
bool TIdHTTPServer::Active() const {
  return impl_->Active();
}
void TIdHTTPServer::BeginLoading() {
  impl_->BeginLoading();
}
void TIdHTTPServer::Loaded() {
  impl_->Loaded();
}
std::vector<Binding> TIdHTTPServer::ListeningAddresses() const {
  return impl_->ListeningAddresses();
}

}  // namespace http
