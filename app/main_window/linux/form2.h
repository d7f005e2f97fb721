#pragma once

#include <QObject>
#include <memory>

#include "http/id_context.h"
#include "http/id_http_request_info.h"
#include "http/id_http_response_info.h"

class QAction;
class QMenu;

namespace http {
class TIdHTTPServer;
}
namespace tray {
class TCoolTrayIcon;
}

namespace app {

class TApplication;

// The main window: never shown and without a taskbar entry, so a plain object. It holds the
// program's components, creates them in a fixed order and destroys them in the reverse one:
//   created  CoolTrayIcon1, PopupMenu1, Quit1, IdHTTPServer1
//   loaded   Form2, CoolTrayIcon1, Quit1, PopupMenu1, IdHTTPServer1 (the listener starts last)
//   destroyed IdHTTPServer1 (stops and waits for every connection), Quit1, PopupMenu1,
//            CoolTrayIcon1 (the icon goes last)
// When the listener cannot start, the constructor throws its failure unchanged, after the
// components already made have been destroyed in that same reverse order.
class TForm2 : public QObject {
  Q_OBJECT

 public:
  explicit TForm2(TApplication& owner);
  ~TForm2() override;

  // The listener's request handler; runs on the connection's own thread.
  void IdHTTPServer1CommandGet(http::TIdContext& AContext, http::TIdHTTPRequestInfo& ARequestInfo,
                               http::TIdHTTPResponseInfo& AResponseInfo);
  // "Quit": asks the application to end, nothing else.
  void Quit1Click(QObject* Sender);

 private:
  void ReadComponents();
  void Loaded();

  TApplication& application_;
  // Declared in creation order: members are destroyed in the reverse one.
  std::unique_ptr<tray::TCoolTrayIcon> CoolTrayIcon1;
  std::unique_ptr<QMenu> PopupMenu1;
  std::unique_ptr<QAction> Quit1;
  std::unique_ptr<http::TIdHTTPServer> IdHTTPServer1;
};

}  // namespace app
