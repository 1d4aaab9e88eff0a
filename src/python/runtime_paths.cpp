/*
 * Works out where a private Python of a given version is installed and which package index to use.
 * The install path is built from the version's first two parts under the user's cache folder, and
 * a failure to find the home folder is passed on to the caller.
 */
#include "python/runtime_paths.hpp"

#include <cstdlib>
#include <sstream>

#include "build_info/build_config.hpp"
#include "platform/paths.hpp"

namespace penvara {
namespace {

Result<std::string> UserCacheDir() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative or empty value is ignored, as the XDG rules ask, and .cache in the home folder is
    // used.
    if (xdg && xdg[0] == '/') return std::string(xdg);
    auto home = platform::HomeDir();
    if (!home.Ok()) return home;
    return platform::JoinPath(home.value, ".cache");
}

}  // namespace

std::vector<std::string> SplitVersion(const std::string& version) {
    std::vector<std::string> parts;
    std::stringstream in(version);
    for (std::string part; std::getline(in, part, '.');) parts.push_back(part);
    // getline yields nothing after a final dot, so "3." would give one part; this adds the empty
    // second one.
    if (!version.empty() && version.back() == '.') parts.emplace_back();
    return parts;
}

Result<std::string> GetDefaultInstallDir(const std::string& version) {
    auto parts = SplitVersion(version);
    // Only digits: the parts become a folder name and an interpreter name.
    auto digits = [](const std::string& p) {
        return !p.empty() && p.find_first_not_of("0123456789") == std::string::npos;
    };
    if (parts.size() < 2 || !digits(parts[0]) || !digits(parts[1]))
        return Result<std::string>::Failure("invalid version: " + version);
    auto cache = UserCacheDir();
    if (!cache.Ok()) return cache;
    return platform::JoinPath(cache.value, "Programs/Python/Python" + parts[0] + parts[1]);
}

std::string PackageIndexUrl() {
    const char* override = std::getenv("PENVARA_PACKAGE_INDEX");
    return override && *override ? override : kDefaultPackageIndex;
}

}  // namespace penvara
