#include "toolkit/linux/native_application.h"

#include <QMessageBox>
#include <QSocketNotifier>
#include <cstdio>

#include "os/linux/termination_signals.h"
#include "toolkit/linux/display_platform.h"

namespace toolkit {
namespace {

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

TApplication::Native::Native(TApplication& application, int& argc, char** argv)
    : QApplication(argc, argv),
      application_(application),
      has_desktop_(IsDesktopPlatform(platformName())) {
  LetThrough();
  // The program has no windows to close; only Terminate() ends it.
  setQuitOnLastWindowClosed(false);
}

TApplication::Native::~Native() {
  termination_notifier_.reset();
}

int TApplication::Native::Run(TForm* /*main_form*/) {
  // No form of this program is ever shown.
  return exec();
}

void TApplication::Native::Terminate() {
  QMetaObject::invokeMethod(
      this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TApplication::Native::WatchTerminationSignals(os::TerminationSignals& termination_signals) {
  termination_notifier_ = std::make_unique<QSocketNotifier>(termination_signals.FileDescriptor(),
                                                            QSocketNotifier::Read);
  connect(termination_notifier_.get(), &QSocketNotifier::activated, this,
          [this, &termination_signals] {
            if (termination_signals.TakePending() != 0) Terminate();
          });
}

void TApplication::Native::ShowErrorBox(const std::string& title, const std::string& text) {
  ShowBox(QString::fromLocal8Bit(title), text, false);
}

void TApplication::Native::ShowApplicationErrorBox(const std::string& text) {
  ShowBox(QLatin1String(ApplicationErrorTitle), text, true);
}

bool TApplication::Native::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    application_.HandleException(std::current_exception());
    return false;
  }
}

void TApplication::Native::ShowBox(const QString& title, const std::string& text,
                                   bool also_to_standard_error) {
  if (also_to_standard_error || !has_desktop_) WriteToStandardError(title, text);
  // Nobody could see the box, and nobody could press its OK.
  if (!has_desktop_) return;
  QMessageBox box(QMessageBox::Critical, title, LineFeedsOnly(text).trimmed(), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void ReportFailureWithoutApplication(const std::string& text) noexcept {
  std::fprintf(stderr, "%s: %s", ApplicationErrorTitle, text.c_str());
}

}  // namespace toolkit
