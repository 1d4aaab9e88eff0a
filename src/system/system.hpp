#pragma once
// General operations bound for the page under "system": version, writing a file, the download folder,
// the three dialogs, a file-existence test and running a program.
#include <string>
#include <vector>

#include "common/result.hpp"
#include "logger/logger.hpp"
#include "shell/shell.hpp"

namespace penvara {

class System {
public:
    explicit System(Logger& log) : log_(log) {}

    void Startup(Context ctx) { ctx_ = ctx; }

    std::string GetVersion();
    Error WriteFile(const std::string& path, const std::string& content);
    Result<std::string> GetDownloadsDir();
    Result<std::string> SelectFile();
    Result<std::string> OpenFile();
    Result<std::string> SelectFolder();
    bool FileExists(const std::string& path);
    Result<std::string> ExecCommand(const std::string& program, const std::vector<std::string>& args);

    // The feed's version text when it differs from the running version, "" when it is the same.
    Result<std::string> CheckUpdate();
    // Downloads and verifies the installer, starts the delay script and asks the shell to quit.
    Error PerformUpdate();

private:
    Result<std::string> showDialog(shell::FileDialogKind kind, const std::string& title);

    Result<std::string> downloadInstaller(const std::string& url);

    Context ctx_ = nullptr;
    Logger& log_;  // used by the update operations
};

}  // namespace penvara
