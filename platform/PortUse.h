#pragma once
// Who listens on a TCP port of this machine, read from /proc (the socket
// tables and each process's descriptors).
#include <optional>

#include "platform/ProcessList.h"

namespace vkr {

struct PortUse {
    bool listening = false;
    // The process holding the listening socket; std::nullopt when it cannot be
    // seen (another user's process) or nothing listens.
    std::optional<ProcessEntry> holder;
};

// Whether a TCP socket listens on port, on any address, IPv4 or IPv6.
PortUse FindPortUse(int port);

}  // namespace vkr
