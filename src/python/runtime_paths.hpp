#pragma once
// Where the private Python of a version lives and where pip gets its packages.
#include <string>
#include <vector>

#include "common/result.hpp"

namespace penvara {

// Python variables that would point the private interpreter at other installations; children never get them.
inline const std::vector<std::string> kRedirectingPythonVariables{"PYTHONPATH", "PYTHONHOME"};

// The version text split at every "."; the install folder needs at least two parts.
std::vector<std::string> SplitVersion(const std::string& version);
// The user cache folder + "Programs/Python/Python<A><B>"; "invalid version: %s" for fewer than two parts.
Result<std::string> GetDefaultInstallDir(const std::string& version);
// The package index pip is told to use: the build setting, or $PENVARA_PACKAGE_INDEX when set.
std::string PackageIndexUrl();

}  // namespace penvara
