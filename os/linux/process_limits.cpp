#include "os/process_limits.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>

namespace os {
namespace {

std::optional<std::size_t> ResourceLimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

std::optional<std::size_t> KernelSetting(const char* path) {
  std::ifstream file(path);
  std::size_t value = 0;
  if (file >> value) return value;
  return std::nullopt;
}

std::optional<std::size_t> Smaller(std::optional<std::size_t> a, std::optional<std::size_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

// RLIMIT_NPROC counts the threads of every process of the user, and kernel.threads-max those of
// the whole system: the smaller bounds this process's threads from above.
ProcessLimits CurrentProcessLimits() {
  ProcessLimits limits;
  limits.open_files = ResourceLimit(RLIMIT_NOFILE);
  limits.threads =
      Smaller(ResourceLimit(RLIMIT_NPROC), KernelSetting("/proc/sys/kernel/threads-max"));
  limits.memory_maps = KernelSetting("/proc/sys/vm/max_map_count");
  return limits;
}

}  // namespace os
