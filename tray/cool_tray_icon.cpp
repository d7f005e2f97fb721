#include "tray/cool_tray_icon.h"

// The system's side, from tray/<system>/.
#include "native_tray_icon.h"

namespace tray {

TCoolTrayIcon::TCoolTrayIcon(toolkit::TForm& owner) : native_(std::make_unique<Native>(owner)) {}

TCoolTrayIcon::~TCoolTrayIcon() = default;

void TCoolTrayIcon::SetIcon(TIcon icon) {
  native_->SetIcon(std::move(icon));
}

void TCoolTrayIcon::SetPopupMenu(toolkit::TPopupMenu* menu) {
  native_->SetPopupMenu(menu);
}

void TCoolTrayIcon::Loaded() {
  native_->Loaded();
}

}  // namespace tray
