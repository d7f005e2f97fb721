#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace os {
class TerminationSignals;
}

namespace app {

// The application object: one per process. It owns the program's forms, runs the main loop on
// the main thread, and reports every failure that escapes the handling of an event there.
//
// Without a desktop (Qt fell back to its offscreen platform) no box is ever shown: its text goes
// to standard error and the program goes on as if OK had been pressed.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  // Call ChooseDisplayPlatform() before, so that a missing desktop does not abort Qt.
  TApplication(int& argc, char** argv);
  // Destroys the forms, last-created first, while Qt is still fully alive.
  ~TApplication() override;

  // Derived once from the program file's name; the error box's title.
  const QString& Title() const { return title_; }
  bool HasDesktop() const { return has_desktop_; }

  // Builds a form owned by the application; the first one becomes the main form. A failure while
  // building it leaves nothing of the form behind and passes on unchanged.
  template <class TForm>
  TForm& CreateForm() {
    auto form = std::make_unique<TForm>(*this);
    TForm& created = *form;
    forms_.push_back(std::move(form));
    if (main_form_ == nullptr) main_form_ = &created;
    return created;
  }
  QObject* MainForm() const { return main_form_; }

  // SIGTERM and SIGINT end the program exactly as Terminate() does.
  void WatchTerminationSignals(os::TerminationSignals& termination_signals);

  // Runs the main loop until Terminate(); returns the loop's exit code.
  int Run();
  // Asks the main loop to end and returns at once. Posted, so it also works before Run() and
  // from inside a box's own loop; nothing can veto it.
  void Terminate();

  // Reports a failure that escaped one event: silently, in the error box, or in the
  // "Application Error" box (see DescribeLoopFailure). The program goes on.
  void HandleException(std::exception_ptr failure);
  // The "Application Error" box for a failure that ends the program; returns once it is closed.
  // Its text also goes to standard error, so that it is not lost when nobody looks at the screen.
  void ShowUnhandledFailure(std::exception_ptr failure);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void ShowBox(const QString& title, const std::string& text, bool also_to_standard_error);

  QString title_;
  bool has_desktop_ = false;
  std::vector<std::unique_ptr<QObject>> forms_;
  QObject* main_form_ = nullptr;
  std::unique_ptr<QSocketNotifier> termination_notifier_;
};

}  // namespace app
