#include "app/failure_text.h"

#include <cinttypes>
#include <cstdio>

#include "os/type_name.h"

namespace app {

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string UnhandledFailureText(std::string_view type_name, std::string_view module_name,
                                 std::uintptr_t offset, std::string_view message) {
  char location[2 * sizeof offset + 1];
  std::snprintf(location, sizeof location, "%08" PRIXPTR, offset);
  std::string text = "Exception ";
  text.append(type_name).append(" in module ").append(module_name);
  text.append(" at ").append(location).append(".\r\n").append(message);
  if (!message.empty() && message.back() != '.') text += '.';
  return text + "\r\n";
}

std::string TypeNameWithoutNamespace(std::string_view qualified_name) {
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i < qualified_name.size(); ++i) {
    const char c = qualified_name[i];
    if (c == '<' || c == '(') ++depth;
    if ((c == '>' || c == ')') && depth > 0) --depth;
    if (depth == 0 && c == ':' && i + 1 < qualified_name.size() && qualified_name[i + 1] == ':') {
      start = i + 2;
      ++i;
    }
  }
  return std::string(qualified_name.substr(start));
}

std::string ShortTypeName(const std::type_info& type) {
  return TypeNameWithoutNamespace(os::TypeName(type));
}

}  // namespace app
