#pragma once

#include <memory>

#include "http/id_context.h"
#include "http/protocol/id_http_request_info.h"
#include "http/protocol/id_http_response_info.h"
#include "http/served_request.h"
#include "toolkit/form.h"

namespace http {
class TIdHTTPServer;
}
namespace toolkit {
class TApplication;
class TMenuItem;
class TPopupMenu;
}  // namespace toolkit
namespace tray {
class TCoolTrayIcon;
}

namespace app {

// The main window: never shown and without a taskbar entry (on Windows a system window of its
// own, on Linux a plain object), holding the program's components. It creates them in a fixed
// order and destroys them in the reverse one:
//   created   CoolTrayIcon1, PopupMenu1, Quit1, IdHTTPServer1
//   loaded    Form2, CoolTrayIcon1, Quit1, PopupMenu1, IdHTTPServer1 (the listener starts last)
//   destroyed the system window, then IdHTTPServer1 (stops and waits for every connection),
//             Quit1, PopupMenu1, CoolTrayIcon1 (the icon goes last)
// When the challenge folder cannot be named or the listener cannot start, the constructor throws
// the failure unchanged, after the components already made have been destroyed in that same
// reverse order.
class TForm2 : public toolkit::TForm {
 public:
  // Its listener tells every answer to `on_request_served`, when given.
  explicit TForm2(toolkit::TApplication& owner, http::TIdRequestServedEvent on_request_served = {});
  ~TForm2() override;

  // The listener's request handler; runs on the connection's own thread.
  void IdHTTPServer1CommandGet(http::TIdContext& AContext, http::TIdHTTPRequestInfo& ARequestInfo,
                               http::TIdHTTPResponseInfo& AResponseInfo);
  // "Quit": asks the application to end, nothing else.
  void Quit1Click(toolkit::TMenuItem* Sender);

 private:
  void ReadComponents(http::TIdRequestServedEvent on_request_served);
  void Loaded();

  // Declared in creation order: members are destroyed in the reverse one.
  std::unique_ptr<tray::TCoolTrayIcon> CoolTrayIcon1;
  std::unique_ptr<toolkit::TPopupMenu> PopupMenu1;
  std::unique_ptr<toolkit::TMenuItem> Quit1;
  std::unique_ptr<http::TIdHTTPServer> IdHTTPServer1;
};

}  // namespace app
