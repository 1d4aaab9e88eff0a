/*
 * Finds the user's home, download and temporary folders from the environment, with fallbacks, and
 * joins or splits path text. The folder lookups do not check that the result exists.
 */
#include "platform/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace penvara::platform {
namespace {

// A variable set to the empty string counts as unset.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

// Reads XDG_DOWNLOAD_DIR from the user-dirs file; values look like "$HOME/Downloads".
std::string ConfiguredDownloadDir(const std::string& home) {
    const std::string fromEnv = EnvOr("XDG_DOWNLOAD_DIR", "");
    if (!fromEnv.empty()) return fromEnv;
    const std::string configHome = EnvOr("XDG_CONFIG_HOME", JoinPath(home, ".config"));
    std::ifstream in(JoinPath(configHome, "user-dirs.dirs"));
    const std::string key = "XDG_DOWNLOAD_DIR=";
    for (std::string line; std::getline(in, line);) {
        // Only a line that begins with the key matches, so commented-out entries are passed over;
        // the first match decides the result.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // Drops the five characters of "$HOME": with home "/home/u", "$HOME/Files" becomes
        // "/home/u/Files".
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        // A download folder equal to home means "not configured" by the XDG convention.
        if (value.empty() || value == home || value == home + "/") return "";
        return value;
    }
    return "";
}

}  // namespace

Result<std::string> HomeDir() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when there is no fixed limit, hence the fallback size. The strings in pw
    // point into this buffer, so the folder is copied out before it goes away.
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
        return std::string(found->pw_dir);
    return Result<std::string>::Failure("$HOME is not defined");
}

Result<std::string> DownloadsDir() {
    auto home = HomeDir();
    if (!home.Ok()) return home;
    std::string configured = ConfiguredDownloadDir(home.value);
    return configured.empty() ? JoinPath(home.value, "Downloads") : configured;
}

std::string TempDir() { return EnvOr("TMPDIR", "/tmp"); }

// Separators at the seam collapse to one, but a root "/" is kept: "/a//" and "/b" give "/a/b", "/"
// and "b" give "/b".
std::string JoinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    std::string out = a;
    while (out.size() > 1 && out.back() == kPathSeparator) out.pop_back();
    if (out.back() != kPathSeparator) out += kPathSeparator;
    size_t start = b.find_first_not_of(kPathSeparator);
    return start == std::string::npos ? out : out + b.substr(start);
}

std::string DirName(const std::string& path) {
    size_t slash = path.find_last_of(kPathSeparator);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    // Cleaning works on the text alone, without looking at links: "/a/x/../b/c" gives "/a/b".
    return std::filesystem::path(path.substr(0, slash)).lexically_normal().string();
}

}  // namespace penvara::platform
