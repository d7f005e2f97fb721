#include "app/linux/application.h"

#include <QMessageBox>
#include <QSocketNotifier>
#include <cstdio>

#include "app/failure_report.h"
#include "app/linux/application_title.h"
#include "app/linux/display_platform.h"
#include "os/executable_path.h"
#include "os/posix/termination_signals.h"

namespace app {
namespace {

constexpr const char* ApplicationErrorTitle = "Application Error";

// Without its own path the program still runs; its boxes then carry an empty title.
QString ProgramPath() {
  return QString::fromLocal8Bit(os::ExecutablePath().ValueOr({}));
}

// A label shows CR LF as two breaks, a log shows CR as noise: both get plain line feeds.
QString LineFeedsOnly(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()))
      .replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

void WriteToStandardError(const QString& title, const std::string& text) {
  QString line = title + QLatin1String(": ") + LineFeedsOnly(text);
  if (!line.endsWith(u'\n')) line += u'\n';
  const QByteArray bytes = line.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv),
      title_(ApplicationTitleFromFileName(ProgramPath())),
      has_desktop_(IsDesktopPlatform(platformName())) {
  // The program has no windows to close; only Terminate() ends it.
  setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() {
  termination_notifier_.reset();
  while (!forms_.empty()) forms_.pop_back();
  main_form_ = nullptr;
}

void TApplication::WatchTerminationSignals(os::TerminationSignals& termination_signals) {
  termination_notifier_ = std::make_unique<QSocketNotifier>(termination_signals.FileDescriptor(),
                                                            QSocketNotifier::Read);
  connect(termination_notifier_.get(), &QSocketNotifier::activated, this,
          [this, &termination_signals] {
            if (termination_signals.TakePending() != 0) Terminate();
          });
}

int TApplication::Run() {
  return exec();
}

void TApplication::Terminate() {
  QMetaObject::invokeMethod(
      this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TApplication::HandleException(std::exception_ptr failure) {
  const FailureReport report = DescribeLoopFailure(failure);
  switch (report.box) {
    case FailureReport::Box::None:
      return;
    case FailureReport::Box::Error:
      ShowBox(title_, report.text, false);
      return;
    case FailureReport::Box::ApplicationError:
      ShowBox(QLatin1String(ApplicationErrorTitle), report.text, true);
      return;
  }
}

void TApplication::ShowUnhandledFailure(std::exception_ptr failure) {
  ShowBox(QLatin1String(ApplicationErrorTitle), DescribeUnhandledFailure(failure), true);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException(std::current_exception());
    return false;
  }
}

void TApplication::ShowBox(const QString& title, const std::string& text,
                           bool also_to_standard_error) {
  if (also_to_standard_error || !has_desktop_) WriteToStandardError(title, text);
  // Nobody could see the box, and nobody could press its OK.
  if (!has_desktop_) return;
  QMessageBox box(QMessageBox::Critical, title, LineFeedsOnly(text).trimmed(), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace app
