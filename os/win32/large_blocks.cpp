#include "os/large_blocks.h"

namespace os {

// The heap already takes blocks of more than about 512 KiB straight from the system and gives them
// back when they are freed.
void ReturnLargeBlocksWhenFreed() {}

}  // namespace os
