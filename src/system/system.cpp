#include "system/system.hpp"

#include <sys/stat.h>

#include "build_info/build_config.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"

namespace penvara {

std::string System::GetVersion() { return currentVersion; }

Error System::WriteFile(const std::string& path, const std::string& content) {
    const std::string folder = platform::DirName(path);
    if (folder != "." && !folder.empty()) {
        if (Error e = platform::MakeDirs(folder, 0755)) return e;
    }
    return platform::ReplaceFileContents(path, content);
}

Result<std::string> System::GetDownloadsDir() { return platform::DownloadsDir(); }

Result<std::string> System::SelectFile() { return showDialog(shell::FileDialogKind::Save, "选择保存路径"); }

Result<std::string> System::OpenFile() { return showDialog(shell::FileDialogKind::Open, "选择文件"); }

Result<std::string> System::SelectFolder() { return showDialog(shell::FileDialogKind::Folder, ""); }

bool System::FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

Result<std::string> System::ExecCommand(const std::string& program, const std::vector<std::string>& args) {
    return platform::RunCaptured(program, args);
}

Result<std::string> System::showDialog(shell::FileDialogKind kind, const std::string& title) {
    if (!ctx_) return Result<std::string>::failure("no window to show the dialog in");
    return ctx_->FileDialog({kind, title});
}

}  // namespace penvara
