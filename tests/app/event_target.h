#pragma once

#include <QEvent>
#include <QObject>
#include <functional>
#include <utility>

namespace app_test {

// Runs one action inside the handling of an event, as a menu click or a tray message would.
class EventTarget : public QObject {
 public:
  explicit EventTarget(std::function<void()> action) : action_(std::move(action)) {}
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    action_();
    return true;
  }

 private:
  std::function<void()> action_;
};

}  // namespace app_test
