#include "config/settings.hpp"

#include <mutex>
#include <optional>
#include <strings.h>

#include <nlohmann/json.hpp>

#include "common/json_reader.hpp"
#include "common/json_text.hpp"
#include "common/strict_json.hpp"
#include "platform/private_files.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace penvara::config {
namespace {

using Json = nlohmann::ordered_json;

// The folder's path, made private on the way; a failure surfaces at the first write into it.
std::string EnsureFolder(const std::string& path) {
    (void)platform::MakePrivateFolder(path);
    return path;
}

// Applies one key of the file to the record; keys match without regard to case and unknown keys are
// ignored. A null leaves the field as it is; a value of the wrong type spoils the whole record.
bool ApplyKey(PenvaraConfig& cfg, const std::string& key, const Json& v) {
    if (v.is_null()) return true;
    auto is = [&](const char* name) { return strcasecmp(key.c_str(), name) == 0; };
    if (is("lastWorkspace")) return ReadStrict(v, cfg.lastWorkspace);
    if (is("fontSize")) return ReadStrict(v, cfg.fontSize);
    if (is("showPreview")) return ReadStrict(v, cfg.showPreview);
    if (is("showToc")) return ReadStrict(v, cfg.showToc);
    if (is("sidebarWidth")) return ReadStrict(v, cfg.sidebarWidth);
    if (is("docMode")) return ReadStrict(v, cfg.docMode);
    return true;
}

std::mutex& UpdateLock() {
    static std::mutex mu;
    return mu;
}

}  // namespace

PenvaraConfig DefaultConfig() { return {"", 14, false, false, 260, false}; }

Result<std::string> GetConfigDir() {
    auto home = platform::HomeDir();
    if (!home.Ok()) return home;
    return EnsureFolder(platform::JoinPath(home.value, ".tolvex"));
}

Result<std::string> GetLogDir() {
    auto dir = GetConfigDir();
    if (!dir.Ok()) return dir;
    return EnsureFolder(platform::JoinPath(dir.value, "logs"));
}

Result<std::string> GetPenvaraConfigPath() {
    auto dir = GetConfigDir();
    if (!dir.Ok()) return dir;
    return platform::JoinPath(dir.value, "penvara.json");
}

std::string EncodeConfig(const PenvaraConfig& cfg) {
    nlohmann::ordered_json doc;
    doc["lastWorkspace"] = cfg.lastWorkspace;
    doc["fontSize"] = cfg.fontSize;
    doc["showPreview"] = cfg.showPreview;
    doc["showToc"] = cfg.showToc;
    doc["sidebarWidth"] = cfg.sidebarWidth;
    doc["docMode"] = cfg.docMode;
    return IndentedJson(doc);
}

PenvaraConfig DecodeConfig(const std::string& text) {
    auto doc = ReadJson<Json>(text);
    if (!doc.Ok()) return DefaultConfig();
    PenvaraConfig cfg;
    if (doc.value.is_null()) return cfg;  // the JSON text null: every field at zero
    if (!doc.value.is_object()) return DefaultConfig();
    for (const auto& [key, value] : doc.value.items()) {
        if (!ApplyKey(cfg, key, value)) return DefaultConfig();
    }
    return cfg;
}

Result<PenvaraConfig> LoadPenvaraConfig() {
    auto path = GetPenvaraConfigPath();
    if (!path.Ok()) return Result<PenvaraConfig>::Failure(path.error);
    auto text = platform::ReadWholeFile(path.value);
    if (!text.Ok()) return DefaultConfig();
    return DecodeConfig(text.value);
}

Error SavePenvaraConfig(const PenvaraConfig& cfg) {
    auto path = GetPenvaraConfigPath();
    if (!path.Ok()) return path.error;
    return platform::WritePrivateFile(path.value, EncodeConfig(cfg));
}

Error UpdatePenvaraConfig(const std::function<void(PenvaraConfig&)>& change) {
    std::lock_guard lock(UpdateLock());
    PenvaraConfig cfg = LoadPenvaraConfig().value;
    change(cfg);
    return SavePenvaraConfig(cfg);
}

}  // namespace penvara::config
