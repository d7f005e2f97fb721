#pragma once

#include "os/socket.h"

namespace os {

// Takes a connection that waits on a listening socket, which does not block: EAGAIN when none
// is waiting. The accepted socket blocks and is closed on exec, in one call that each system
// names its own way (os/linux/).
Result<AcceptedConnection> AcceptPending(int listening_fd);

}  // namespace os
