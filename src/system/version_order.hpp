#pragma once
// Ordering release versions "MAJOR.MINOR.PATCH", optionally with "-prerelease" and "+build": numbers
// compare as numbers, a prerelease comes before its release, build data is ignored.
#include <optional>
#include <string>

namespace penvara {

// Whether `candidate` is a strictly later version than `current`; nothing when either is no such version.
std::optional<bool> IsNewerVersion(const std::string& candidate, const std::string& current);

}  // namespace penvara
