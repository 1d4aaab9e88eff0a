#pragma once
// Checks on the recognition server from outside: is something listening, does the server answer its
// welcome, which port is free.
#include <cstdint>

#include "common/result.hpp"

namespace penvara {

// A TCP connection to localhost at the port succeeds within 500 ms.
bool IsPortListening(std::int64_t port);
// The server at the port answers GET / within 800 ms with its welcome message.
bool IsP2TReady(std::int64_t port);
// The first port from `start` up (65534 the last) where nothing listens and a listener can be opened.
Result<std::int64_t> FindAvailablePort(std::int64_t start);
bool IsProcessAlive(std::int64_t pid);

}  // namespace penvara
