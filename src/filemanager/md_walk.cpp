#include "filemanager/md_walk.hpp"

#include <algorithm>

#include "filemanager/file_entry.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace penvara {
namespace {

bool IsMarkdownName(const std::string& name) { return IsMarkdownExtension(ExtensionOf(name)); }

}  // namespace

bool dirContainsMd(const std::string& folder) {
    auto entries = platform::ReadDirEntries(folder);
    if (!entries.ok()) return false;
    // The answer does not depend on the order, so files are checked before any folder is opened.
    for (const auto& e : entries.value)
        if (e.kind != platform::EntryKind::Folder && !IsHiddenName(e.name) && IsMarkdownName(e.name)) return true;
    for (const auto& e : entries.value) {
        if (e.kind != platform::EntryKind::Folder || IsHiddenName(e.name) || IsSkippedFolderName(e.name)) continue;
        if (dirContainsMd(platform::JoinPath(folder, e.name))) return true;
    }
    return false;
}

void walkMdFiles(const std::string& folder, const std::function<void(const std::string& path)>& visit) {
    auto entries = platform::ReadDirEntries(folder);
    if (!entries.ok()) return;
    std::sort(entries.value.begin(), entries.value.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& e : entries.value) {
        if (IsHiddenName(e.name)) continue;
        if (e.kind == platform::EntryKind::Folder) {
            if (!IsSkippedFolderName(e.name) && e.name != "imgs") walkMdFiles(platform::JoinPath(folder, e.name), visit);
        } else if (IsMarkdownName(e.name)) {
            visit(platform::JoinPath(folder, e.name));
        }
    }
}

}  // namespace penvara
