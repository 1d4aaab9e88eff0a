#pragma once
// The per-user settings folder ".tolvex" and its settings file "penvara.json".
#include <cstdint>
#include <functional>
#include <string>

#include "common/result.hpp"

namespace penvara::config {

struct PenvaraConfig {
    std::string lastWorkspace;
    std::int64_t fontSize = 0;
    bool showPreview = false;
    bool showToc = false;
    std::int64_t sidebarWidth = 0;
    bool docMode = false;

    bool operator==(const PenvaraConfig&) const = default;
};

// The record used when nothing could be read from the file.
PenvaraConfig DefaultConfig();

Result<std::string> GetConfigDir();
Result<std::string> GetLogDir();
Result<std::string> GetPenvaraConfigPath();

// Always gives a record: the defaults when the file is missing, unreadable or not a valid record.
Result<PenvaraConfig> LoadPenvaraConfig();
Error SavePenvaraConfig(const PenvaraConfig& cfg);

// Loads, lets `change` alter the record and saves it, as one step for every caller in this process, so
// overlapping changes (a settings save and a workspace switch) never undo each other. The load's error is
// ignored, as every caller does; the save's error is returned.
Error UpdatePenvaraConfig(const std::function<void(PenvaraConfig&)>& change);

// The file's text for a record and the record for a file's text (defaults when it is not a record).
std::string EncodeConfig(const PenvaraConfig& cfg);
PenvaraConfig DecodeConfig(const std::string& text);

}  // namespace penvara::config
