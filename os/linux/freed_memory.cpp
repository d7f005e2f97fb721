#include "os/freed_memory.h"

#include <malloc.h>

namespace os {
namespace {

// glibc's own starting threshold. Set explicitly, it no longer rises after a large block is
// freed, which would keep the next ones of that size in the heap.
constexpr int LargeBlockBytes = 128 * 1024;

// glibc gives threads heaps of their own, up to eight a processor, and a block freed in one is
// reused only by the threads of that heap: with a thread a connection, each heap keeps what its
// busiest moment held, and all of them together far more than the process ever held at once.
// With one heap, what one connection frees is there for the next, whichever thread serves it, so
// what the heap holds never passes what the connections held at their busiest. Its price is its
// one lock: a new thread's first blocks all come from behind it, about a quarter more processor
// time a request with many connections at once. A few heaps would cost nothing, but each would
// keep what its own threads held at their busiest, with no bound but their number.
constexpr int Heaps = 1;

}  // namespace

void ShareFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, LargeBlockBytes);
  mallopt(M_ARENA_MAX, Heaps);
}

}  // namespace os
