// The two listings of a folder for the explorer: every file, or only what leads to documents.
#include "filemanager/file_manager.hpp"
#include "filemanager/md_walk.hpp"
#include "platform/paths.hpp"

namespace penvara {
namespace {

// A symbolic link counts as what it names; the folder's own record says so for anything else.
bool IsFolder(const std::string& folder, const platform::DirEntry& e) {
    if (e.kind != platform::EntryKind::Link) return e.kind == platform::EntryKind::Folder;
    auto st = platform::StatPath(platform::JoinPath(folder, e.name));
    return st.Ok() && st.value.isDir;
}

bool ShownInAllFiles(const std::string& folder, const platform::DirEntry& e) {
    if (IsHiddenName(e.name)) return false;
    if (IsFolder(folder, e)) return !IsSkippedFolderName(e.name);
    return ExtensionOf(e.name) != ".exe";
}

bool ShownInDocMode(const std::string& folder, const platform::DirEntry& e) {
    if (IsHiddenName(e.name)) return false;
    if (IsFolder(folder, e)) return !IsSkippedFolderName(e.name) && DirContainsMd(platform::JoinPath(folder, e.name));
    std::string ext = ExtensionOf(e.name);
    return IsMarkdownExtension(ext) || IsImageExtension(ext);
}

template <class Shown>
Result<Listing> List(const std::string& folder, Shown shown) {
    auto entries = platform::ReadDirEntries(folder);
    if (!entries.Ok()) return Result<Listing>::Failure(entries.error);
    std::vector<FileEntry> out;
    for (const auto& e : entries.value) {
        if (!shown(folder, e)) continue;
        std::string path = platform::JoinPath(folder, e.name);
        auto st = platform::StatPath(path);
        if (st.Ok()) out.push_back(MakeFileEntry(e.name, std::move(path), st.value));  // unreadable: dropped
    }
    if (out.empty()) return Listing();
    SortEntries(out);
    return Listing(std::move(out));
}

}  // namespace

Result<Listing> FileManager::ListDir(const std::string& path) { return List(path, ShownInAllFiles); }

Result<Listing> FileManager::ListDirDocMode(const std::string& path) { return List(path, ShownInDocMode); }

}  // namespace penvara
