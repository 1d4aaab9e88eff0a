#pragma once
// The recognition server's status as the page sees it, and the small file that remembers a server
// across runs of the program.
#include <cstdint>
#include <optional>
#include <string>

namespace penvara {

struct P2TStatus {
    std::string Status;
    std::int64_t Port = 0;
};

struct P2TState {
    std::string Status;
    std::int64_t Port = 0;
    std::int64_t PID = 0;
};

// "p2t_state.json" in the settings folder. Writing and removing never fail loudly; a file that cannot
// be read or parsed counts as absent.
void saveP2TState(const std::string& status, std::int64_t port, std::int64_t pid);
std::optional<P2TState> loadP2TState();
void clearP2TState();

}  // namespace penvara
