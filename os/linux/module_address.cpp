#include "os/module_address.h"

#include <dlfcn.h>
#include <link.h>

#include "os/executable_path.h"
#include "os/path_parts.h"

namespace os {
namespace {

std::string ProgramFileName() {
  const Result<std::string> path = ExecutablePath();
  return path ? std::string(FileNameOf(*path)) : std::string();
}

struct MainProgramProbe {
  std::uintptr_t address = 0;
  bool inside = false;
};

// dl_iterate_phdr reports the main program first; only its loadable segments are checked.
int CheckMainProgram(dl_phdr_info* info, std::size_t, void* data) {
  auto* probe = static_cast<MainProgramProbe*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (probe->address >= start && probe->address < start + segment.p_memsz) probe->inside = true;
  }
  return 1;
}

bool InMainProgram(const void* address) {
  MainProgramProbe probe{reinterpret_cast<std::uintptr_t>(address)};
  dl_iterate_phdr(CheckMainProgram, &probe);
  return probe.inside;
}

}  // namespace

ModuleAddress ModuleAddressOf(const void* address) {
  const auto raw = reinterpret_cast<std::uintptr_t>(address);
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
    return {std::string(), raw};
  }
  // For the main program dladdr names whatever argv[0] was, so ask the kernel instead.
  std::string name = InMainProgram(address) ? ProgramFileName() : std::string();
  if (name.empty() && info.dli_fname != nullptr) name = FileNameOf(info.dli_fname);
  return {name, raw - reinterpret_cast<std::uintptr_t>(info.dli_fbase)};
}

}  // namespace os
