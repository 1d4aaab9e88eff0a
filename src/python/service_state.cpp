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
    if (!dir.ok()) return std::nullopt;
    return platform::JoinPath(dir.value, "p2t_state.json");
}

}  // namespace

void saveP2TState(const std::string& status, std::int64_t port, std::int64_t pid) {
    auto path = StatePath();
    if (!path) return;
    nlohmann::ordered_json doc{{"status", status}, {"port", port}, {"pid", pid}};
    platform::WritePrivateFile(*path, doc.dump());
}

std::optional<P2TState> loadP2TState() {
    auto path = StatePath();
    if (!path) return std::nullopt;
    auto text = platform::ReadWholeFile(*path);
    if (!text.ok()) return std::nullopt;
    auto doc = nlohmann::json::parse(text.value, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    P2TState state;
    try {
        state.Status = doc.value("status", "");
        state.Port = doc.value("port", std::int64_t{0});
        state.PID = doc.value("pid", std::int64_t{0});
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return state;
}

void clearP2TState() {
    if (auto path = StatePath()) platform::RemoveFile(*path);
}

}  // namespace penvara
