#pragma once

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace panel_test {

// The pointer of a headless Wayland compositor: one virtual device (sway_pointer/) that lives as
// long as this object, so that clients see a pointer on the seat from their start.
class SwayVirtualPointer {
 public:
  // `environment` names the compositor (WAYLAND_DISPLAY, XDG_RUNTIME_DIR); `screen` is the size
  // of its output layout.
  SwayVirtualPointer(const QProcessEnvironment& environment, QSize screen);
  ~SwayVirtualPointer();

  void MoveTo(QPoint where);
  // Presses and releases `button` ("left", "right") where the pointer is.
  void Click(const QString& button);

 private:
  void Step(const QString& step);
  QByteArray Answer();

  QProcess device_;
};

}  // namespace panel_test
