#pragma once

#include <cstddef>
#include <optional>

namespace os {

// How many of the things that every connection holds the process may have, as the system says
// now; nothing where the system sets no limit of its own.
struct ProcessLimits {
  std::optional<std::size_t> open_files;   // descriptors or handles
  std::optional<std::size_t> threads;      // threads this process may still have in all
  std::optional<std::size_t> memory_maps;  // mappings (each thread stack takes some)
};

ProcessLimits CurrentProcessLimits();

}  // namespace os
