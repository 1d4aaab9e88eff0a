#pragma once
// General operations bound for the page under "system": version, writing a file, the download folder,
// the three dialogs, a file-existence test and running a program. The file operations are the file
// service's own, so a write here takes the same gate against the image rescan.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "filemanager/file_manager.hpp"
#include "logger/logger.hpp"
#include "host/shell.hpp"

namespace penvara {

// The build's cap on the installer's size.
std::int64_t BuiltInInstallerCap();

// What the updater takes from its feed at most, and how long it waits on a feed that stops sending.
struct UpdateLimits {
    std::int64_t installerBytes = BuiltInInstallerCap();
    std::chrono::seconds stall{30};
};

class System {
public:
    System(Logger& log, FileManager& files, UpdateLimits limits = {}) : log_(log), files_(files), limits_(limits) {}

    void Startup(Context ctx) { ctx_ = ctx; }

    std::string GetVersion();
    Error WriteFile(const std::string& path, const std::string& content);
    Result<std::string> GetDownloadsDir();
    Result<std::string> SelectFile();
    Result<std::string> OpenFile();
    Result<std::string> SelectFolder();
    bool FileExists(const std::string& path);
    Result<std::string> ExecCommand(const std::string& program, const std::vector<std::string>& args);

    // The feed's version text when it is a later version than the running one, "" when it is not.
    Result<std::string> CheckUpdate();
    // Checks the feed's signed manifest, downloads the installer it names and checks its digest, starts the
    // delay script and asks the shell to quit.
    Error PerformUpdate();

private:
    Result<std::string> FetchSmall(const std::string& url, std::int64_t maxBytes);
    Result<std::string> SignedInstallerDigest();
    Error DownloadInstaller(const std::string& url, const std::string& path, const std::string& sha256);

    Context ctx_ = nullptr;
    Logger& log_;  // used by the update operations
    FileManager& files_;
    UpdateLimits limits_;
};

}  // namespace penvara
