#pragma once

namespace os {

// From now on, memory that a thread frees is kept where every thread takes from, and every block
// larger than a few hundred kilobytes goes back to the system as soon as it is freed: what the
// process holds stays near what it holds in use at its busiest, however its threads come and go.
// Once, as the process starts: a heap that a thread has made before stays.
void ShareFreedMemory();

}  // namespace os
