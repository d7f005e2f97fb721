#include "os/bind_right.h"

namespace os {

// Binding port 80 takes no right on Windows. WSAEACCES from bind means that another socket holds
// the address exclusively, which is the address being in use.
std::optional<std::string> DescribeMissingBindRight(Error, std::uint16_t) {
  return std::nullopt;
}

}  // namespace os
