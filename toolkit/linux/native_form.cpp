#include "toolkit/linux/native_form.h"

#include <QString>

namespace toolkit {

TForm::Native::Native(const FormSettings& settings) {
  setObjectName(QString::fromStdString(settings.caption));
}

TForm::TForm(TApplication& owner, FormSettings settings)
    : application_(owner),
      settings_(std::move(settings)),
      native_(std::make_unique<Native>(settings_)) {}

TForm::~TForm() = default;

// A Qt form has no system window of its own.
void TForm::HandleNeeded() {}

void TForm::DestroyHandle() {}

}  // namespace toolkit
