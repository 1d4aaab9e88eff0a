#include "filemanager/md_walk.hpp"

#include <algorithm>

#include "filemanager/file_entry.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace penvara {
namespace {

bool IsMarkdownName(const std::string& name) { return IsMarkdownExtension(ExtensionOf(name)); }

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

// Returns false once visit asked to stop.
bool WalkMd(const std::string& folder, bool enterImgs, const std::function<bool(const std::string& path)>& visit) {
    auto entries = platform::ReadDirEntries(folder);
    if (!entries.Ok()) return true;
    std::sort(entries.value.begin(), entries.value.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& e : entries.value) {
        if (IsHiddenName(e.name)) continue;
        bool goOn = true;
        if (e.kind == platform::EntryKind::Folder) {
            if (!IsSkippedFolderName(e.name) && (enterImgs || e.name != "imgs"))
                goOn = WalkMd(platform::JoinPath(folder, e.name), enterImgs, visit);
        } else if (IsMarkdownName(e.name)) {
            goOn = visit(platform::JoinPath(folder, e.name));
        }
        if (!goOn) return false;
    }
    return true;
}

}  // namespace

void WalkMdFiles(const std::string& folder, const std::function<void(const std::string& path)>& visit) {
    WalkMd(folder, /*enterImgs=*/false, [&](const std::string& path) { return visit(path), true; });
}

void WalkListedMdFiles(const std::string& folder, const std::function<bool(const std::string& path)>& visit) {
    WalkMd(folder, /*enterImgs=*/true, visit);
}

}  // namespace penvara
