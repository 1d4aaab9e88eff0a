#pragma once
// The file service: the workspace folder, listings, file operations, the image store and its server,
// and the image references of the workspace's documents.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "config/settings.hpp"
#include "filemanager/document_gate.hpp"
#include "filemanager/file_entry.hpp"
#include "filemanager/image_server.hpp"
#include "filemanager/text_search.hpp"
#include "logger/logger.hpp"
#include "host/shell.hpp"

namespace penvara {

// A listing; absent when nothing in the folder is shown, which the page receives as null.
using Listing = std::optional<std::vector<FileEntry>>;

inline constexpr const char* kNotAnImageError = "not an image";

class FileManager {
public:
    explicit FileManager(Logger& log, ImageServer& images = ImageServer::ForProcess()) : log_(log), images_(images) {}

    // Workspace and listings (workspace.cpp, listing.cpp).
    void Startup(Context ctx);
    Result<std::string> OpenFolder();
    std::string GetWorkspace();
    Error SetWorkspace(const std::string& path);
    Result<Listing> ListDir(const std::string& path);
    Result<Listing> ListDirDocMode(const std::string& path);

    // File operations (file_ops.cpp).
    Result<std::string> ReadFile(const std::string& path);
    Result<std::string> ReadFileBase64(const std::string& path);
    // An image a document names, as a data: address typed by its bytes, for an export that carries its
    // images inside; only a regular file that is an image by its extension and its first bytes, at most
    // kMaxImageBytes. Anything else fails with kNotAnImageError + ": " + path.
    Result<std::string> ReadImageDataUrl(const std::string& path);
    Error WriteFile(const std::string& path, const std::string& content);
    Error WriteFileBase64(const std::string& path, const std::string& data);
    Error CreateFile(const std::string& path);
    Error CreateFolder(const std::string& path);
    Error Rename(const std::string& oldPath, const std::string& newPath);
    Error MoveFile(const std::string& oldPath, const std::string& newPath);
    Error CopyFile(const std::string& source, const std::string& destination);
    // Moves the entry to the desktop's trash; platform::kNoTrashError when its file system has none.
    Error Delete(const std::string& path);
    // Removes the entry for good (a folder with everything in it).
    Error DeletePermanently(const std::string& path);
    bool FileExists(const std::string& path);
    Result<std::optional<FileEntry>> GetFileInfo(const std::string& path);
    Error OpenInExplorer(const std::string& path);
    Error SaveConfig(std::int64_t fontSize, bool showPreview, bool showToc, std::int64_t sidebarWidth, bool docMode);
    Result<config::PenvaraConfig> LoadConfig();
    Result<std::string> GetDownloadsDir();
    // A dialog with no folder of its own starts in the workspace, else in the home folder.
    Result<std::string> SelectFile(const shell::FileDialogPreset& preset);
    Result<std::string> SelectFileToOpen(const shell::FileDialogPreset& preset);
    // A folder from the dialog, without making it the workspace (bound only under "system").
    Result<std::string> SelectFolder();

    // Image store and server (image_store.cpp).
    Result<std::string> SaveImageFromBase64(const std::string& data, const std::string& extension);
    std::string GetImagesDir();
    Result<std::string> ReadImagesIndex();
    Error StartImageServer();
    std::int64_t GetImageServerPort();
    // Why the image server is not serving this run ("" when it is), so the page can tell the user.
    std::string ImageServerProblem();

    // Image references (image_refs.cpp).
    Result<std::string> ScanAllImageRefs();
    Error ScanFileImageRefs(const std::string& path, const std::string& content);
    Error DeleteImage(const std::string& name);
    Result<std::int64_t> DeleteUnreferencedImages();

    // Full-text search of the workspace's notes (workspace_search.cpp). Hits reach the page as
    // "text-search-results" events in batches while the search runs; the call ends with the totals. A
    // newer search, or an empty query, stops the one running.
    Result<TextSearchSummary> SearchText(const std::string& query, const TextSearchOptions& options);

    // For tests: called by a rescan after each document it read before taking any lock, so a test can
    // change the workspace at a chosen point of the read.
    void SetRescanReadHook(std::function<void(const std::string& path)> hook) { rescanReadHook_ = std::move(hook); }

private:
    void SwitchWorkspace(const std::string& path, bool restored);
    void UseWorkspace(const std::string& path);
    Result<std::string> ShowDialog(shell::FileDialogKind kind, const std::string& title,
                                   shell::FileDialogPreset preset = {});
    Result<std::string> ShowFileDialog(shell::FileDialogKind kind, const std::string& title,
                                       shell::FileDialogPreset preset);

    Context ctx_ = nullptr;
    Logger& log_;
    ImageServer& images_;
    std::mutex switchMu_;             // one change of workspace (and of the folder served) at a time
    std::string imageServerProblem_;  // under switchMu_
    std::mutex workspaceMu_;          // calls overlap; none may see the path half-written
    std::string workspace_;
    DocumentGate documents_;  // file changes against reads of all the documents (image references)
    std::function<void(const std::string& path)> rescanReadHook_;
    std::atomic<std::uint64_t> textSearchRun_{0};  // the number of the latest search; older ones stop
};

}  // namespace penvara
