#include "filemanager/md_walk.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include "filemanager/file_entry.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace penvara {
namespace {

bool IsMarkdownName(const std::string& name) { return IsMarkdownExtension(ExtensionOf(name)); }

// A folder's entries in name order, which is the order of every walk.
Result<std::vector<platform::DirEntry>> EntriesByName(const std::string& folder) {
    auto entries = platform::ReadDirEntries(folder);
    if (entries.Ok())
        std::sort(entries.value.begin(), entries.value.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

}  // namespace

bool DirContainsMd(const std::string& folder) {
    auto entries = platform::ReadDirEntries(folder);
    if (!entries.Ok()) return false;
    // The answer does not depend on the order, so files are checked before any folder is opened.
    for (const auto& e : entries.value)
        if (e.kind != platform::EntryKind::Folder && !IsHiddenName(e.name) && IsMarkdownName(e.name)) return true;
    for (const auto& e : entries.value) {
        if (e.kind != platform::EntryKind::Folder || IsHiddenName(e.name) || IsSkippedFolderName(e.name)) continue;
        if (DirContainsMd(platform::JoinPath(folder, e.name))) return true;
    }
    return false;
}

namespace {

void WalkMd(const std::string& folder, const std::function<void(const std::string& path)>& visit) {
    auto entries = EntriesByName(folder);
    if (!entries.Ok()) return;
    for (const auto& e : entries.value) {
        if (IsHiddenName(e.name)) continue;
        if (e.kind == platform::EntryKind::Folder) {
            if (!IsSkippedFolderName(e.name) && e.name != "imgs") WalkMd(platform::JoinPath(folder, e.name), visit);
        } else if (IsMarkdownName(e.name)) {
            visit(platform::JoinPath(folder, e.name));
        }
    }
}

}  // namespace

void WalkMdFiles(const std::string& folder, const std::function<void(const std::string& path)>& visit) {
    WalkMd(folder, visit);
}

namespace {

// True when `path` is `folder` or lies below it; both are real paths.
bool IsWithin(const std::string& path, const std::string& folder) {
    if (path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

// The walk of the listed files. Each folder is known by the path the listing shows and by its real
// path, against which every link is resolved: a workspace with a link to /etc must not search /etc.
class ListedWalk {
public:
    ListedWalk(std::string root, const std::function<bool(const MdFile& file)>& visit)
        : root_(std::move(root)), visit_(visit) {}

    // Returns false once visit asked to stop.
    bool Folder(const std::string& folder, const std::string& real) {
        auto entries = EntriesByName(folder);
        if (!entries.Ok()) return true;
        for (const auto& e : entries.value) {
            if (IsHiddenName(e.name)) continue;
            std::string path = platform::JoinPath(folder, e.name);
            bool goOn = true;
            if (e.kind == platform::EntryKind::Folder) {
                if (!IsSkippedFolderName(e.name)) goOn = Folder(path, platform::JoinPath(real, e.name));
            } else if (e.kind == platform::EntryKind::Link) {
                goOn = Link(e.name, path, real);
            } else if (IsMarkdownName(e.name)) {
                goOn = visit_({path, path});
            }
            if (!goOn) return false;
        }
        return true;
    }

private:
    bool Link(const std::string& name, const std::string& path, const std::string& inFolder) {
        std::error_code ec;
        std::string target = std::filesystem::canonical(path, ec).string();
        if (ec || !IsWithin(target, root_)) return true;  // broken, or leading out of the workspace
        auto st = platform::StatPath(target);
        if (!st.Ok()) return true;
        if (!st.value.isDir) return IsMarkdownName(name) ? visit_({path, target}) : true;
        // A link to a folder the walk is in would lead round for ever.
        if (IsSkippedFolderName(name) || IsWithin(inFolder, target) || !linkedFolders_.insert(target).second)
            return true;
        return Folder(path, target);
    }

    const std::string root_;
    const std::function<bool(const MdFile& file)>& visit_;
    std::set<std::string> linkedFolders_;
};

}  // namespace

void WalkListedMdFiles(const std::string& folder, const std::function<bool(const MdFile& file)>& visit) {
    std::error_code ec;
    std::string real = std::filesystem::canonical(folder, ec).string();
    if (ec) return;
    ListedWalk(real, visit).Folder(folder, real);
}

}  // namespace penvara
