#include "os/large_blocks.h"

#include <malloc.h>

namespace os {
namespace {

// glibc's own starting threshold. Set explicitly, it no longer rises after a large block is
// freed, which would keep the next ones of that size in the heap of whichever thread made them.
constexpr int LargeBlockBytes = 128 * 1024;

}  // namespace

void ReturnLargeBlocksWhenFreed() {
  mallopt(M_MMAP_THRESHOLD, LargeBlockBytes);
}

}  // namespace os
