#pragma once

#include <string>

namespace test_support {

// Moves this process (and every process it starts later) into a network namespace of its own,
// with only the loopback interface, up. Port 80 there clashes with nothing on the machine.
// Returns what went wrong, or an empty text on success; call it before any thread starts.
std::string EnterOwnNetworkNamespace();

// What the last EnterOwnNetworkNamespace() returned; a problem text when it was never called.
const std::string& NetworkNamespaceProblem();

}  // namespace test_support
