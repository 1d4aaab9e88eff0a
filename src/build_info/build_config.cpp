/*
 * Starts the process-wide settings from the generated defaults and lets one JSON document replace
 * the version and the two addresses. Fields are decoded into a local BuildConfig first and the
 * globals assigned last, so a wrongly typed field leaves them all untouched.
 */
#include "build_info/build_config.hpp"

#include <cstdlib>

#include <nlohmann/json.hpp>

namespace penvara {

std::string currentVersion = kBuiltInVersion;
std::string updateFeedUrl = kDefaultUpdateUrl;
std::string updatePublicKey = kUpdatePublicKey;
std::string notesServiceUrl = kDefaultNotesUrl;

void ApplyBuildConfig(const std::string& document) {
    // With exceptions off, malformed text yields a discarded value, which is no object, so the
    // next check covers it.
    auto doc = nlohmann::json::parse(document, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return;
    BuildConfig cfg;
    auto info = doc.find("info");
    if (info != doc.end() && !info->is_null()) {
        if (!info->is_object()) return;
        for (auto [key, field] : {std::pair{"productVersion", &cfg.productVersion},
                                  std::pair{"updateUrl", &cfg.updateUrl}, std::pair{"notesUrl", &cfg.notesUrl}}) {
            auto v = info->find(key);
            if (v == info->end() || v->is_null()) continue;
            if (!v->is_string()) return;  // a document that does not decode changes nothing
            *field = v->get<std::string>();
        }
    }
    // An empty string counts as absent: {"info":{"notesUrl":""}} keeps the current address.
    if (!cfg.productVersion.empty()) currentVersion = cfg.productVersion;
    if (!cfg.updateUrl.empty()) updateFeedUrl = cfg.updateUrl;
    if (!cfg.notesUrl.empty()) notesServiceUrl = cfg.notesUrl;
}

std::string NotesServiceUrl() {
    const char* override = std::getenv("PENVARA_NOTES_URL");
    return override && *override ? override : notesServiceUrl;
}

}  // namespace penvara
