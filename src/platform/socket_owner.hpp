#pragma once
// Who holds a listening TCP socket, from the kernel's own tables (/proc), without connecting to it: a
// server of another user must not receive even a probe before it is known to be ours.
#include <sys/types.h>

namespace penvara::platform {

// Whether anything in this network namespace listens on the TCP port (IPv4 or IPv6, any address).
bool PortHasListener(int port);

// Whether the process runs as this user and itself holds a socket listening on the TCP port.
bool ProcessListensOn(pid_t pid, int port);

}  // namespace penvara::platform
