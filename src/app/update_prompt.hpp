#pragma once
// The one update check of a run: asks the user when the feed has a later version, then hands over to
// the installer.
#include <chrono>

#include "logger/logger.hpp"
#include "host/shell.hpp"
#include "system/system.hpp"

namespace penvara {

inline constexpr std::chrono::seconds kUpdateCheckDelay{30};

void CheckUpdateAndPrompt(Context ctx, System& system, Logger& log);

}  // namespace penvara
