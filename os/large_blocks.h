#pragma once

namespace os {

// From now on, every block of memory larger than a few hundred kilobytes goes back to the system
// as soon as it is freed, instead of being kept in the allocator for reuse: a large answer held
// for a client must leave the resident set with it. Once per process is enough.
void ReturnLargeBlocksWhenFreed();

}  // namespace os
