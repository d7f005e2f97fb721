#pragma once

#include <cstdint>
#include <string>

namespace os {

// Where a code address lies: the file name (without folder) of the loaded module that holds it
// and the address's offset from the start of that module in memory.
struct ModuleAddress {
  std::string module_file_name;
  std::uintptr_t offset = 0;
};

// Looks the address up among the modules loaded into this process. The program's own code is
// named after the program file (as /proc/self/exe names it), whatever argv[0] said. An address
// that lies in no module gives an empty name and the address itself as the offset.
ModuleAddress ModuleAddressOf(const void* address);

}  // namespace os
