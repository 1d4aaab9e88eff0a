#pragma once
// The recognition server's status as the page sees it, and the small file that remembers a server
// across runs of the program.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace penvara {

// Where the server is in its life. Its name travels to the page and into the state file, nowhere else.
enum class P2TRunState { Stopped, Preparing, Installing, Running };
std::string_view P2TRunStateName(P2TRunState state);
// Stopped for a name that is none of the four.
P2TRunState P2TRunStateNamed(std::string_view name);

struct P2TStatus {
    P2TRunState status = P2TRunState::Stopped;
    std::int64_t port = 0;
};

struct P2TState {
    P2TRunState status = P2TRunState::Stopped;
    std::int64_t port = 0;
    std::int64_t pid = 0;
};

// "p2t_state.json" in the settings folder. Writing and removing never fail loudly; a file that cannot
// be read or parsed counts as absent.
void SaveP2TState(P2TRunState status, std::int64_t port, std::int64_t pid);
std::optional<P2TState> LoadP2TState();
void ClearP2TState();

}  // namespace penvara
