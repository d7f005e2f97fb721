/*
 * Turns an address into the file name of the module holding it and the offset from that module's
 * base. An address that is null or in no module comes back raw, with an empty name.
 */
#include "os/module_address.h"

#include <windows.h>

#include <array>

#include "os/path_parts.h"

namespace os {

ModuleAddress ModuleAddressOf(const void* address) {
  const auto raw = reinterpret_cast<std::uintptr_t>(address);
  HMODULE module = nullptr;
  if (address == nullptr || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                static_cast<LPCSTR>(address), &module)) {
    return {std::string(), raw};
  }
  std::array<char, MAX_PATH + 1> path{};
  // A path that does not fit is cut and the returned length equals the buffer size, 261, so the
  // name stays empty while the offset is still given.
  const DWORD length = GetModuleFileNameA(module, path.data(), path.size());
  std::string name;
  if (length > 0 && length < path.size()) name = FileNameOf(std::string_view(path.data(), length));
  return {name, raw - reinterpret_cast<std::uintptr_t>(module)};
}

}  // namespace os
