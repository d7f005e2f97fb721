#include "os/freed_memory.h"

namespace os {

// The C runtime keeps one heap for every thread, so a freed block is there for any thread's next
// one; blocks of more than about 512 KiB are taken straight from the system and given back when
// they are freed.
void ShareFreedMemory() {}

}  // namespace os
