#include "app/main_window/linux/form2.h"

#include <QAction>
#include <QMenu>

#include "app/linux/application.h"
#include "app/main_window/listener_component.h"
#include "http/id_http_server.h"
#include "responder/challenge_handler.h"
#include "tray/linux/cool_tray_icon.h"
#include "tray/linux/program_icon.h"

namespace app {

TForm2::TForm2(TApplication& owner) : QObject(&owner), application_(owner) {
  setObjectName(QStringLiteral("Form2"));
  ReadComponents();
  Loaded();
}

TForm2::~TForm2() = default;

void TForm2::ReadComponents() {
  // The icon enters the notification area as soon as it has its picture.
  CoolTrayIcon1 = std::make_unique<tray::TCoolTrayIcon>(this);
  CoolTrayIcon1->setObjectName(QStringLiteral("CoolTrayIcon1"));
  CoolTrayIcon1->SetIcon(tray::ProgramIcon());

  PopupMenu1 = std::make_unique<QMenu>();
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));

  Quit1 = std::make_unique<QAction>(QStringLiteral("&Quit"), this);
  Quit1->setObjectName(QStringLiteral("Quit1"));
  PopupMenu1->addAction(Quit1.get());
  connect(Quit1.get(), &QAction::triggered, this, [this] { Quit1Click(Quit1.get()); });

  // Only recorded while loading: the listener starts at its loaded step, after the icon's.
  IdHTTPServer1 =
      ReadIdHTTPServer1([this](http::TIdContext& context, http::TIdHTTPRequestInfo& request,
                               http::TIdHTTPResponseInfo& response) {
        IdHTTPServer1CommandGet(context, request, response);
      });

  // A reference to a component stored later is resolved once all of them exist.
  CoolTrayIcon1->SetPopupMenu(PopupMenu1.get());
}

void TForm2::Loaded() {
  // Form2 itself, Quit1 and PopupMenu1 have nothing to do at their loaded steps.
  CoolTrayIcon1->Loaded();
  IdHTTPServer1->Loaded();
}

void TForm2::IdHTTPServer1CommandGet(http::TIdContext& /*AContext*/,
                                     http::TIdHTTPRequestInfo& ARequestInfo,
                                     http::TIdHTTPResponseInfo& AResponseInfo) {
  responder::HandleChallengeRequest(ARequestInfo, AResponseInfo);
}

void TForm2::Quit1Click(QObject* /*Sender*/) {
  application_.Terminate();
}

}  // namespace app
