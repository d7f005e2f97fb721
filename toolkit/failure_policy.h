#pragma once

#include <exception>
#include <functional>
#include <string>

namespace toolkit {

// The title of the box for a failure that the program did not expect.
inline constexpr char ApplicationErrorTitle[] = "Application Error";

// How one failure is shown to the user.
struct FailureReport {
  enum class Box {
    None,              // a silent abort: nothing is shown
    Error,             // the error box, titled with the application title
    ApplicationError,  // the "Application Error" box
  };
  Box box = Box::None;
  std::string text;
};

// Which failure gets which box, and with what text: the program's own choice, handed to the
// application object when it is made.
struct FailurePolicy {
  // For a failure that escaped the handling of one event; the program goes on afterwards.
  std::function<FailureReport(std::exception_ptr)> describe_loop_failure;
  // The "Application Error" text for a failure that ends the program.
  std::function<std::string(std::exception_ptr)> describe_unhandled_failure;
};

}  // namespace toolkit
