#include "app/failure_report.h"

#include "app/abort.h"
#include "app/failure_text.h"
#include "http/id_exception.h"
#include "os/module_address.h"
#include "os/type_name.h"

namespace app {
namespace {

std::string TextAt(const std::type_info& type, const void* location, std::string_view message) {
  const os::ModuleAddress where = os::ModuleAddressOf(location);
  return UnhandledFailureText(ShortTypeName(type), where.module_file_name, where.offset, message);
}

}  // namespace

toolkit::FailureReport DescribeLoopFailure(std::exception_ptr failure) {
  using Box = toolkit::FailureReport::Box;
  try {
    std::rethrow_exception(failure);
  } catch (const EAbort&) {
    return {Box::None, {}};
  } catch (const std::exception& e) {
    return {Box::Error, ErrorBoxText(e.what())};
  } catch (...) {
    return {Box::ApplicationError, DescribeUnhandledFailure(failure)};
  }
}

std::string DescribeUnhandledFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const http::EIdException& e) {
    return TextAt(typeid(e), e.RaiseAddress(), e.what());
  } catch (const std::exception& e) {
    return TextAt(typeid(e), &typeid(e), e.what());
  } catch (...) {
    const std::type_info* type = os::CurrentExceptionType();
    if (type == nullptr) return UnhandledFailureText("unknown", "", 0, "");
    return TextAt(*type, type, "");
  }
}

toolkit::FailurePolicy ProgramFailurePolicy() {
  return {DescribeLoopFailure, DescribeUnhandledFailure};
}

}  // namespace app
