#pragma once

#include <cstddef>

namespace http {

// The stack of each connection's thread (http_connection.h), which it is started with.
#ifdef CTRAY_SANITIZED_BUILD
// Sanitizers keep shadow and fake stacks on each thread's stack.
inline constexpr std::size_t ConnectionStackBytes = 1024 * 1024;
#else
// Small stacks keep thousands of idle connections cheap; serving a request needs far less.
inline constexpr std::size_t ConnectionStackBytes = 64 * 1024;
#endif

}  // namespace http
