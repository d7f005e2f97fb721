// A stand-in for the program around the icon: a hidden owner form, the icon, its one-item menu
// whose "Quit" ends the main loop. Lets the tray tests run where the whole program is not built.
#include <exception>
#include <memory>
#include <string>

#include "toolkit/application.h"
#include "toolkit/form.h"
#include "toolkit/menu_item.h"
#include "toolkit/popup_menu.h"
#include "tray/cool_tray_icon.h"
#include "tray/icon.h"

namespace {

// The stand-in reports failures as bare messages: it has no policy of its own to test.
toolkit::FailurePolicy BareFailures() {
  const auto text = [](std::exception_ptr failure) -> std::string {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "unknown failure";
    }
  };
  return {
      [text](std::exception_ptr failure) {
        return toolkit::FailureReport{toolkit::FailureReport::Box::ApplicationError, text(failure)};
      },
      text};
}

class ProbeForm : public toolkit::TForm {
 public:
  explicit ProbeForm(toolkit::TApplication& owner) : TForm(owner, {"TProbeForm", "Probe"}) {
    icon_ = std::make_unique<tray::TCoolTrayIcon>(*this);
    icon_->SetIcon(tray::ProgramIcon());
    quit_.SetOnClick([&owner] { owner.Terminate(); });
    menu_.Add(quit_);
    icon_->SetPopupMenu(&menu_);
    icon_->Loaded();
  }

 private:
  std::unique_ptr<tray::TCoolTrayIcon> icon_;
  toolkit::TPopupMenu menu_;
  toolkit::TMenuItem quit_{"&Quit"};
};

}  // namespace

int main(int argc, char** argv) {
  toolkit::TApplication application(argc, argv, BareFailures());
  application.CreateForm<ProbeForm>();
  return application.Run();
}
