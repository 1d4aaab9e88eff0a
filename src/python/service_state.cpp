/*
 * Keeps a server's run state, port and process id in a small JSON file and turns run states into
 * names and back. Saving, loading and clearing each work out the file's path first; without a
 * settings folder, saving and clearing do nothing and loading returns no state.
 */
#include "python/service_state.hpp"

#include <nlohmann/json.hpp>

#include "platform/private_files.hpp"
#include "config/settings.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace penvara {
namespace {

std::optional<std::string> StatePath() {
    auto dir = config::GetConfigDir();
    if (!dir.Ok()) return std::nullopt;
    return platform::JoinPath(dir.value, "p2t_state.json");
}

// Both name conversions read this table, so a new state needs a row here or it is written and read
// back as Stopped.
constexpr std::pair<P2TRunState, std::string_view> kRunStateNames[] = {
    {P2TRunState::Stopped, "Stopped"},
    {P2TRunState::Preparing, "Preparing"},
    {P2TRunState::Installing, "Installing"},
    {P2TRunState::Running, "Running"},
};

}  // namespace

std::string_view P2TRunStateName(P2TRunState state) {
    for (const auto& [s, name] : kRunStateNames)
        if (s == state) return name;
    return "Stopped";
}

P2TRunState P2TRunStateNamed(std::string_view name) {
    for (const auto& [s, n] : kRunStateNames)
        if (n == name) return s;
    return P2TRunState::Stopped;
}

void SaveP2TState(P2TRunState status, std::int64_t port, std::int64_t pid) {
    auto path = StatePath();
    if (!path) return;
    nlohmann::ordered_json doc{{"status", P2TRunStateName(status)}, {"port", port}, {"pid", pid}};
    platform::WritePrivateFile(*path, doc.dump());
}

std::optional<P2TState> LoadP2TState() {
    auto path = StatePath();
    if (!path) return std::nullopt;
    auto text = platform::ReadWholeFile(*path);
    if (!text.Ok()) return std::nullopt;
    auto doc = nlohmann::json::parse(text.value, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    P2TState state;
    // value() takes the default for a missing key but throws when the key holds another type, such
    // as a port stored as text; the whole state is then dropped.
    try {
        state.status = P2TRunStateNamed(doc.value("status", ""));
        state.port = doc.value("port", std::int64_t{0});
        state.pid = doc.value("pid", std::int64_t{0});
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return state;
}

void ClearP2TState() {
    if (auto path = StatePath()) platform::RemoveFile(*path);
}

}  // namespace penvara
