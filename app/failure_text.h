#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>

namespace app {

// The text of the error box for a failure caught by the main loop: the message, with "."
// appended when it is not empty and the code of its last character is greater than that of "."
// (so "x!" and "x)" stay as they are).
std::string ErrorBoxText(std::string_view message);

// The text of the "Application Error" box:
//   "Exception <type> in module <module> at <offset>." CR LF <message><end mark> CR LF
// where the offset is written as (at least) eight upper-case hexadecimal digits and the end mark
// is "." unless the message is empty or already ends with ".".
std::string UnhandledFailureText(std::string_view type_name, std::string_view module_name,
                                 std::uintptr_t offset, std::string_view message);

// "http::EIdCouldNotBindSocket" gives "EIdCouldNotBindSocket"; namespaces inside template
// arguments are left alone ("std::vector<std::string>" gives "vector<std::string>").
std::string TypeNameWithoutNamespace(std::string_view qualified_name);

// The type's name as written in source, without its namespace.
std::string ShortTypeName(const std::type_info& type);

}  // namespace app
