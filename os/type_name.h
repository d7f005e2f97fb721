#pragma once

#include <string>
#include <typeinfo>

namespace os {

// The type's name as written in source, namespaces included ("http::EIdCouldNotBindSocket");
// the compiler's own name for it when that cannot be worked out.
std::string TypeName(const std::type_info& type);

// Inside a catch handler: the type of the exception being handled, whatever was thrown; null
// outside one.
const std::type_info* CurrentExceptionType();

}  // namespace os
