#include "os/module_address.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string_view>

namespace os {
namespace {

std::string BaseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ProgramFileName() {
  std::array<char, PATH_MAX> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  return BaseName(std::string_view(path.data(), static_cast<std::size_t>(length)));
}

struct TMainProgramProbe {
  std::uintptr_t address = 0;
  bool inside = false;
};

// dl_iterate_phdr reports the main program first; only its loadable segments are checked.
int CheckMainProgram(dl_phdr_info* info, std::size_t, void* data) {
  auto* probe = static_cast<TMainProgramProbe*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (probe->address >= start && probe->address < start + segment.p_memsz) probe->inside = true;
  }
  return 1;
}

bool InMainProgram(const void* address) {
  TMainProgramProbe probe{reinterpret_cast<std::uintptr_t>(address)};
  dl_iterate_phdr(CheckMainProgram, &probe);
  return probe.inside;
}

}  // namespace

TModuleAddress ModuleAddressOf(const void* address) {
  const auto raw = reinterpret_cast<std::uintptr_t>(address);
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
    return {std::string(), raw};
  }
  // For the main program dladdr names whatever argv[0] was, so ask the kernel instead.
  std::string name = InMainProgram(address) ? ProgramFileName() : std::string();
  if (name.empty() && info.dli_fname != nullptr) name = BaseName(info.dli_fname);
  return {name, raw - reinterpret_cast<std::uintptr_t>(info.dli_fbase)};
}

}  // namespace os
