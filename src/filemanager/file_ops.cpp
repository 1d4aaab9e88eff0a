// Plain file operations for the page: reading and writing, creating, renaming, copying and deleting,
// metadata, showing an item on the desktop, the view settings and the file dialogs.
#include "common/base64.hpp"
#include "filemanager/file_manager.hpp"
#include "platform/files.hpp"
#include "platform/image_file.hpp"
#include "platform/paths.hpp"
#include "platform/reveal.hpp"
#include "platform/trash.hpp"

namespace penvara {
namespace {

// A bare file name lives in the working folder, which exists; anything else gets its folders.
Error MakeParentDirs(const std::string& path) {
    const std::string folder = platform::DirName(path);
    // An empty Error means success; callers test the result as a condition and stop when it holds
    // an error.
    return folder == "." ? Error() : platform::MakeDirs(folder, 0755);
}

// Trailing slashes go first, so "/a/b/" yields "b" instead of an empty name, and "/" stays "/".
std::string BaseName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

}  // namespace

Result<std::string> FileManager::ReadFile(const std::string& path) { return platform::ReadWholeFile(path); }

Result<std::string> FileManager::ReadFileBase64(const std::string& path) {
    auto bytes = platform::ReadWholeFile(path);
    if (!bytes.Ok()) return bytes;
    return EncodeBase64(bytes.value);
}

Result<std::string> FileManager::ReadImageDataUrl(const std::string& path) {
    platform::ImageRead read = platform::ReadImageFile(path, kMaxImageBytes);
    if (!read.image) {
        log_.Warning("Image not embedded: " + read.reason);
        // Only this refusal gets the fixed prefix and the path, which lets a caller recognise it;
        // the others pass on the reader's own reason.
        if (read.refusal == platform::ImageRefusal::kNotAnImage)
            return Result<std::string>::Failure(std::string(kNotAnImageError) + ": " + path);
        return Result<std::string>::Failure(read.reason);
    }
    return "data:" + std::string(read.image->mediaType) + ";base64," + EncodeBase64(read.image->bytes);
}

Error FileManager::WriteFile(const std::string& path, const std::string& content) {
    // Taken before the folders are made and held until the function returns, so HoldChanges waits
    // for the whole write. A failed write counts as a change too, which at worst costs a recount a
    // second read.
    DocumentGate::Change change(documents_);
    if (Error e = MakeParentDirs(path)) return e;
    return platform::ReplaceFileContents(path, content);
}

Error FileManager::WriteFileBase64(const std::string& path, const std::string& data) {
    log_.Info("WriteFileBase64: path=" + path + ", data_len=" + std::to_string(data.size()));
    DocumentGate::Change change(documents_);
    if (Error e = MakeParentDirs(path)) {
        log_.Error("WriteFileBase64: mkdir error: " + e.text);
        return e;
    }
    // Blank data would decode without error to zero bytes, and the file would then be replaced by
    // an empty one.
    if (Base64IsBlank(data)) {
        log_.Error("WriteFileBase64: empty base64 data");
        return "empty base64 data";
    }
    // Decoding finishes before the file is touched, so bad data leaves existing contents as they
    // were.
    auto bytes = DecodeBase64(data);
    if (!bytes.Ok()) {
        log_.Error("WriteFileBase64: decode error: " + bytes.error.text);
        return "base64 decode error: " + bytes.error.text;
    }
    log_.Info("WriteFileBase64: decoded " + std::to_string(bytes.value.size()) + " bytes, writing to " + path);
    return platform::ReplaceFileContents(path, bytes.value);
}

Error FileManager::CreateFile(const std::string& path) {
    if (Error e = MakeParentDirs(path)) return e;
    // LinkStatPath looks at the entry itself, so a symbolic link occupies the name even when its
    // target is gone.
    if (platform::LinkStatPath(path).Ok()) return "file already exists: " + path;
    return platform::CreateNewFile(path);
}

Error FileManager::CreateFolder(const std::string& path) {
    if (platform::LinkStatPath(path).Ok()) return "folder already exists: " + path;
    return platform::MakeDirs(path, 0755);
}

Error FileManager::Rename(const std::string& oldPath, const std::string& newPath) {
    // No document's bytes change, but a rename can carry documents into or out of the workspace,
    // so a running recount has to learn of it.
    DocumentGate::Change change(documents_);
    return platform::RenameNoReplace(oldPath, newPath);
}

// Rename enters the gate itself. Taking a Change here as well would lock the same shared_mutex
// twice on one thread, which the standard leaves undefined.
Error FileManager::MoveFile(const std::string& oldPath, const std::string& newPath) { return Rename(oldPath, newPath); }

Error FileManager::CopyFile(const std::string& source, const std::string& destination) {
    // A copied document brings its image links with it, so the copy counts as a document change.
    DocumentGate::Change change(documents_);
    return platform::CopyFileContents(source, destination);
}

Error FileManager::Delete(const std::string& path) {
    DocumentGate::Change change(documents_);
    return platform::MoveToTrash(path);
}

Error FileManager::DeletePermanently(const std::string& path) {
    DocumentGate::Change change(documents_);
    // A symbolic link is removed itself, never the folder it names.
    auto st = platform::LinkStatPath(path);
    if (!st.Ok()) return st.error;
    return st.value.isDir ? platform::RemoveTree(path) : platform::RemoveFile(path);
}

// Every stat failure reads as false, not only a missing entry.
bool FileManager::FileExists(const std::string& path) { return platform::StatPath(path).Ok(); }

Result<std::optional<FileEntry>> FileManager::GetFileInfo(const std::string& path) {
    auto st = platform::StatPath(path);
    if (!st.Ok()) return Result<std::optional<FileEntry>>::Failure(st.error);
    // The name is trimmed while the path is stored as given: "/a/b/" gives name "b" and path
    // "/a/b/".
    return std::optional<FileEntry>(MakeFileEntry(BaseName(path), path, st.value));
}

Error FileManager::OpenInExplorer(const std::string& path) { return platform::RevealInFileManager(path); }

Error FileManager::SaveConfig(std::int64_t fontSize, bool showPreview, bool showToc, std::int64_t sidebarWidth,
                              bool docMode) {
    // The callback assigns only these five settings, so whatever else cfg holds passes through it
    // untouched.
    return config::UpdatePenvaraConfig([&](config::PenvaraConfig& cfg) {
        cfg.fontSize = fontSize;
        cfg.showPreview = showPreview;
        cfg.showToc = showToc;
        cfg.sidebarWidth = sidebarWidth;
        cfg.docMode = docMode;
    });
}

Result<config::PenvaraConfig> FileManager::LoadConfig() { return config::LoadPenvaraConfig(); }

Result<std::string> FileManager::GetDownloadsDir() { return platform::DownloadsDir(); }

Result<std::string> FileManager::SelectFile(const shell::FileDialogPreset& preset) {
    return ShowFileDialog(shell::FileDialogKind::Save, "选择保存路径", preset);
}

Result<std::string> FileManager::SelectFileToOpen(const shell::FileDialogPreset& preset) {
    return ShowFileDialog(shell::FileDialogKind::Open, "选择文件", preset);
}

// Goes straight to ShowDialog with an empty title and a default preset, unlike the two file
// pickers above, which use ShowFileDialog.
Result<std::string> FileManager::SelectFolder() { return ShowDialog(shell::FileDialogKind::Folder, ""); }

}  // namespace penvara
