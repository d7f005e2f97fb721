#include "toolkit/application.h"

#include "os/executable_path.h"
#include "toolkit/application_title.h"
// The system's side, from toolkit/<system>/.
#include "native_application.h"

namespace toolkit {

// A program whose own path cannot be had gets an empty title; its start fails later anyway, when
// the main form looks for the challenge folder.
TApplication::TApplication(int& argc, char** argv, FailurePolicy failure_policy)
    : failure_policy_(std::move(failure_policy)),
      title_(ApplicationTitleFromFileName(os::ExecutablePath().ValueOr({}))),
      native_(std::make_unique<Native>(*this, argc, argv)) {}

TApplication::~TApplication() {
  DestroyForms();
}

bool TApplication::HasDesktop() const {
  return native_->HasDesktop();
}

int TApplication::Run() {
  return native_->Run(main_form_);
}

void TApplication::Terminate() {
  native_->Terminate();
}

void TApplication::HandleException(std::exception_ptr failure) noexcept {
  try {
    const FailureReport report = failure_policy_.describe_loop_failure(failure);
    switch (report.box) {
      case FailureReport::Box::None:
        return;
      case FailureReport::Box::Error:
        native_->ShowErrorBox(title_, report.text);
        return;
      case FailureReport::Box::ApplicationError:
        native_->ShowApplicationErrorBox(report.text);
        return;
    }
  } catch (...) {
    // Out of memory while reporting: nothing sensible is left to show.
  }
}

void TApplication::ShowUnhandledFailure(std::exception_ptr failure) noexcept {
  try {
    native_->ShowApplicationErrorBox(failure_policy_.describe_unhandled_failure(failure));
  } catch (...) {
    // As above.
  }
}

void TApplication::DestroyForms() {
  main_form_ = nullptr;
  while (!forms_.empty()) forms_.pop_back();
}

}  // namespace toolkit
