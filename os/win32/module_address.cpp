#include "os/module_address.h"

namespace os {

ModuleAddress ModuleAddressOf(const void* address) {
  return {"", reinterpret_cast<std::uintptr_t>(address)};
}

}  // namespace os
