#include "app/main_window/form2.h"

#include "app/main_window/listener_component.h"
#include "http/id_http_server.h"
#include "responder/challenge_folder.h"
#include "responder/challenge_handler.h"
#include "toolkit/application.h"
#include "toolkit/menu_item.h"
#include "toolkit/popup_menu.h"
#include "tray/cool_tray_icon.h"
#include "tray/icon.h"

namespace app {
namespace {

// The size of the window's client area, in pixels, as the form was designed: only its hidden
// system window on Windows takes it.
constexpr int Form2ClientWidth = 447;
constexpr int Form2ClientHeight = 201;

// The window's own settings; nothing of them is ever seen.
toolkit::FormSettings Form2Settings() {
  toolkit::FormSettings settings;
  settings.class_name = "TForm2";
  settings.caption = "Form2";
  settings.left = 0;
  settings.top = 0;
  settings.client_width = Form2ClientWidth;
  settings.client_height = Form2ClientHeight;
  return settings;
}

}  // namespace

TForm2::TForm2(toolkit::TApplication& owner, http::TIdRequestServedEvent on_request_served)
    : TForm(owner, Form2Settings()) {
  ReadComponents(std::move(on_request_served));
  Loaded();
}

TForm2::~TForm2() {
  DestroyHandle();
}

void TForm2::ReadComponents(http::TIdRequestServedEvent on_request_served) {
  // The icon enters the notification area as soon as it has its picture.
  CoolTrayIcon1 = std::make_unique<tray::TCoolTrayIcon>(*this);
  CoolTrayIcon1->SetIcon(tray::ProgramIcon());

  PopupMenu1 = std::make_unique<toolkit::TPopupMenu>();

  Quit1 = std::make_unique<toolkit::TMenuItem>("&Quit");
  PopupMenu1->Add(*Quit1);
  Quit1->SetOnClick([this] { Quit1Click(Quit1.get()); });

  // Only recorded while loading: the listener starts at its loaded step, after the icon's.
  IdHTTPServer1 = ReadIdHTTPServer1(
      [this](http::TIdContext& context, http::TIdHTTPRequestInfo& request,
             http::TIdHTTPResponseInfo& response) {
        IdHTTPServer1CommandGet(context, request, response);
      },
      std::move(on_request_served));

  // A reference to a component stored later is resolved once all of them exist.
  CoolTrayIcon1->SetPopupMenu(PopupMenu1.get());
}

void TForm2::Loaded() {
  // A program that runs but can serve no file would look healthy while it cannot do its one job:
  // Form2's own step makes sure the challenge folder can be named, or the start fails.
  responder::ChallengeFolder();
  // Quit1 and PopupMenu1 have nothing to do at their loaded steps.
  CoolTrayIcon1->Loaded();
  IdHTTPServer1->Loaded();
}

void TForm2::IdHTTPServer1CommandGet(http::TIdContext& AContext,
                                     http::TIdHTTPRequestInfo& ARequestInfo,
                                     http::TIdHTTPResponseInfo& AResponseInfo) {
  responder::HandleChallengeRequest(AContext, ARequestInfo, AResponseInfo);
}

void TForm2::Quit1Click(toolkit::TMenuItem* /*Sender*/) {
  Application().Terminate();
}

}  // namespace app
