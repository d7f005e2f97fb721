#include "os/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace os {

// Both builds use the Itanium C++ ABI of GCC, so one demangler serves them.
std::string TypeName(const std::type_info& type) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? demangled.get() : type.name();
}

const std::type_info* CurrentExceptionType() {
  return abi::__cxa_current_exception_type();
}

}  // namespace os
