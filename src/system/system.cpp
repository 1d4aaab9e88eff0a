/*
 * Answers the page's simple system calls by passing them to the file service, the process runner
 * or the build's version string, with their results and errors handed back unchanged.
 */
#include "system/system.hpp"

#include "build_info/build_config.hpp"
#include "platform/process.hpp"

namespace penvara {

std::string System::GetVersion() { return currentVersion; }

Error System::WriteFile(const std::string& path, const std::string& content) { return files_.WriteFile(path, content); }

Result<std::string> System::GetDownloadsDir() { return files_.GetDownloadsDir(); }

Result<std::string> System::SelectFile() { return files_.SelectFile({}); }

Result<std::string> System::OpenFile() { return files_.SelectFileToOpen({}); }

Result<std::string> System::SelectFolder() { return files_.SelectFolder(); }

bool System::FileExists(const std::string& path) { return files_.FileExists(path); }

Result<std::string> System::ExecCommand(const std::string& program, const std::vector<std::string>& args) {
    auto run = platform::RunCaptured(program, args);
    // A failed run returns its error alone; anything the program had printed by then is dropped.
    if (!run.Ok()) return Result<std::string>::Failure(run.error);
    return std::move(run.output);
}

}  // namespace penvara
