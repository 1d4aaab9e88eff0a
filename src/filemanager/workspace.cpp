#include "filemanager/workspace.hpp"

#include <filesystem>

#include "config/settings.hpp"
#include "filemanager/file_manager.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace penvara {
Error CheckWorkspaceFolder(const std::string& path) {
    auto st = platform::StatPath(path);
    if (!st.Ok()) return "path does not exist: " + st.error.text;
    if (!st.value.isDir) return "path is not a directory";
    return {};
}

Error RememberWorkspaceFolder(const std::string& path) {
    if (Error e = CheckWorkspaceFolder(path)) return e;
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) return ec.message();
    if (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    return config::UpdatePenvaraConfig([&](config::PenvaraConfig& cfg) { cfg.lastWorkspace = absolute; });
}

void FileManager::Startup(Context ctx) {
    ctx_ = ctx;
    auto cfg = config::LoadPenvaraConfig();
    if (!cfg.Ok() || cfg.value.lastWorkspace.empty()) return;
    auto st = platform::StatPath(cfg.value.lastWorkspace);
    if (!st.Ok() || !st.value.isDir) return;
    SwitchWorkspace(cfg.value.lastWorkspace, /*restored=*/true);
}

Result<std::string> FileManager::OpenFolder() {
    auto chosen = ShowDialog(shell::FileDialogKind::Folder, "选择工作区文件夹");
    if (!chosen.Ok()) return Result<std::string>::Failure(chosen.error);
    if (chosen.value.empty()) return std::string();
    UseWorkspace(chosen.value);
    log_.Info("Workspace set to: " + chosen.value);
    return chosen.value;
}

std::string FileManager::GetWorkspace() {
    std::lock_guard lock(workspaceMu_);
    return workspace_;
}

Error FileManager::SetWorkspace(const std::string& path) {
    if (Error e = CheckWorkspaceFolder(path)) return e;
    UseWorkspace(path);
    return {};
}

// The image server serves the image folder of the workspace in use: it starts with the first one,
// however it was set, and follows every change. Overlapping changes end with the server serving the
// workspace that was set last. Only a start from the settings creates the image folder; a folder the
// user merely opens is left as it is, and its images are served once the folder exists.
void FileManager::SwitchWorkspace(const std::string& path, bool restored) {
    std::lock_guard switching(switchMu_);
    {
        std::lock_guard lock(workspaceMu_);
        workspace_ = path;
    }
    Error e = restored ? StartImageServer() : images_.Start(GetImagesDir(), log_);
    imageServerProblem_ = e.text;
    if (e) log_.Error("Failed to start image server: " + e.text);
}

void FileManager::UseWorkspace(const std::string& path) {
    SwitchWorkspace(path, /*restored=*/false);
    // The choice holds for this run even when it cannot be remembered for the next one.
    (void)config::UpdatePenvaraConfig([&](config::PenvaraConfig& cfg) { cfg.lastWorkspace = path; });
}

Result<std::string> FileManager::ShowDialog(shell::FileDialogKind kind, const std::string& title,
                                            shell::FileDialogPreset preset) {
    if (!ctx_) return Result<std::string>::Failure("no window to show the dialog in");
    return ctx_->FileDialog({kind, title, std::move(preset)});
}

Result<std::string> FileManager::ShowFileDialog(shell::FileDialogKind kind, const std::string& title,
                                                shell::FileDialogPreset preset) {
    if (preset.folder.empty()) preset.folder = GetWorkspace();
    if (preset.folder.empty()) preset.folder = platform::HomeDir().value;
    return ShowDialog(kind, title, std::move(preset));
}

}  // namespace penvara
