#pragma once

#include <QObject>

#include "toolkit/form.h"

namespace toolkit {

// The Linux side of a form: a plain object named after the form's caption, that its components
// hang from. No form of this program is ever shown, so it needs no widget.
class TForm::Native : public QObject {
 public:
  explicit Native(const FormSettings& settings);
};

}  // namespace toolkit
