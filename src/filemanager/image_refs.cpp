// Keeping the images index in step with the documents: the full recount, the merge after a save, and
// the two clean-ups.
#include <algorithm>
#include <ctime>
#include <functional>
#include <unordered_map>

#include "filemanager/file_manager.hpp"
#include "filemanager/image_link.hpp"
#include "filemanager/images_index.hpp"
#include "filemanager/md_walk.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace penvara {
namespace {

struct LinkTally {
    std::int64_t count = 0;
    std::string title;  // the first non-empty title met
};

// Only such a name is ever joined to the image folder by the clean-ups.
bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

using Tally = std::unordered_map<std::string, LinkTally>;
using ReadHook = std::function<void(const std::string& path)>;

Tally TallyLinks(const std::string& workspace, const ReadHook& afterRead = nullptr) {
    Tally tally;
    WalkMdFiles(workspace, [&](const std::string& path) {
        auto text = platform::ReadWholeFile(path);
        if (afterRead) afterRead(path);
        if (!text.Ok()) return;
        ForEachImageLink(text.value, [&](std::string_view title, std::string_view name) {
            LinkTally& t = tally[std::string(name)];
            ++t.count;
            if (t.title.empty()) t.title = title;
        });
    });
    return tally;
}

// Every entry of the image folder that is not a folder and not a ".json" file, in name order. Hidden
// names are left out: they are the temporary files of writes in progress, and are never served anyway.
std::vector<std::pair<std::string, std::int64_t>> ImageSizes(const std::string& folder) {
    std::vector<std::pair<std::string, std::int64_t>> sizes;
    auto entries = platform::ReadDirEntries(folder);
    if (!entries.Ok()) return sizes;
    for (const auto& e : entries.value) {
        if (e.kind == platform::EntryKind::Folder || IsHiddenName(e.name) || ExtensionOf(e.name) == ".json") continue;
        auto st = platform::StatPath(platform::JoinPath(folder, e.name));
        if (st.Ok() && !st.value.isDir) sizes.emplace_back(e.name, st.value.size);
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

// Records by file name; of two records with one name the later one wins.
std::unordered_map<std::string, size_t> ByFileName(const std::vector<ImageRecord>& records) {
    std::unordered_map<std::string, size_t> at;
    for (size_t i = 0; i < records.size(); ++i) at[records[i].fileName] = i;
    return at;
}

std::string Now() { return platform::Rfc3339Local(std::time(nullptr)); }

}  // namespace

Result<std::string> FileManager::ScanAllImageRefs() {
    const std::string workspace = GetWorkspace();
    if (workspace.empty()) return Result<std::string>::Failure("workspace not set");
    // The documents are read with no lock held, so a long recount holds up no save. A file changed
    // during that read may have been counted as it was before, and the merge of its save would then be
    // overwritten: in that case the count is taken again with changes held off.
    const std::uint64_t changesBefore = documents_.Changes();
    Tally tally = TallyLinks(workspace, rescanReadHook_);
    const auto holding = documents_.HoldChanges();
    if (documents_.Changes() != changesBefore) tally = TallyLinks(workspace);
    const std::string folder = platform::JoinPath(workspace, kImagesFolderName);

    std::lock_guard lock(ImagesIndexLock());
    auto old = LoadImagesIndex(folder);
    if (!old.Ok()) return Result<std::string>::Failure(old.error);  // its dates would be lost
    const auto oldAt = ByFileName(old.value.images);
    ImagesIndex index{{}, /*nullWhenEmpty=*/true};
    const std::string now = Now();
    for (const auto& [name, size] : ImageSizes(folder)) {
        auto t = tally.find(name);
        auto o = oldAt.find(name);
        index.images.push_back({name, t == tally.end() ? "" : t->second.title, t == tally.end() ? 0 : t->second.count,
                                size, o == oldAt.end() ? now : old.value.images[o->second].addedAt});
    }
    std::stable_sort(index.images.begin(), index.images.end(),
                     [](const ImageRecord& a, const ImageRecord& b) { return a.refCount > b.refCount; });
    if (Error e = SaveImagesIndex(folder, index)) return Result<std::string>::Failure(e);
    return FormatImagesIndex(index);
}

Error FileManager::ScanFileImageRefs(const std::string& /*path*/, const std::string& content) {
    const std::string workspace = GetWorkspace();
    if (workspace.empty()) return {};
    const std::string folder = platform::JoinPath(workspace, kImagesFolderName);

    std::lock_guard lock(ImagesIndexLock());
    auto loaded = LoadImagesIndex(folder);
    ImagesIndex index = loaded.Ok() ? std::move(loaded.value) : ImagesIndex{};
    auto at = ByFileName(index.images);
    const std::string now = Now();
    ForEachImageLink(content, [&](std::string_view title, std::string_view nameView) {
        std::string name(nameView);
        if (auto found = at.find(name); found != at.end()) {
            if (!title.empty()) index.images[found->second].title = title;
            return;
        }
        std::int64_t size = 0;
        if (IsPlainFileName(name)) {
            if (auto st = platform::StatPath(platform::JoinPath(folder, name)); st.Ok()) size = st.value.size;
        }
        index.images.push_back({name, std::string(title), 1, size, now});
        at[name] = index.images.size() - 1;
    });
    return SaveImagesIndex(folder, index);
}

Error FileManager::DeleteImage(const std::string& name) {
    const std::string workspace = GetWorkspace();
    if (workspace.empty()) return "workspace not set";
    if (!IsPlainFileName(name)) return "invalid image name: " + name;
    const std::string folder = platform::JoinPath(workspace, kImagesFolderName);
    const std::string path = platform::JoinPath(folder, name);
    if (Error e = platform::RemoveFile(path); e && !platform::PathMissing(path)) return e;

    std::lock_guard lock(ImagesIndexLock());
    auto loaded = LoadImagesIndex(folder);
    if (!loaded.Ok()) return {};
    ImagesIndex kept{{}, /*nullWhenEmpty=*/true};
    for (auto& r : loaded.value.images)
        if (r.fileName != name) kept.images.push_back(std::move(r));
    return SaveImagesIndex(folder, kept);
}

Result<std::int64_t> FileManager::DeleteUnreferencedImages() {
    const std::string workspace = GetWorkspace();
    if (workspace.empty()) return Result<std::int64_t>::Failure("workspace not set");
    const std::string folder = platform::JoinPath(workspace, kImagesFolderName);

    const auto holding = documents_.HoldChanges();
    std::lock_guard lock(ImagesIndexLock());
    auto loaded = LoadImagesIndex(folder);
    if (!loaded.Ok()) return Result<std::int64_t>::Failure(loaded.error);
    auto deletable = [](const ImageRecord& r) { return r.refCount == 0 && IsPlainFileName(r.fileName); };
    // A stored zero can be stale (a save that links a known image leaves its count alone), so before
    // anything is deleted the documents are read once more, with changes held off; a linked image
    // keeps its record with its true count.
    Tally linked;
    if (std::any_of(loaded.value.images.begin(), loaded.value.images.end(), deletable)) linked = TallyLinks(workspace);
    ImagesIndex kept{{}, /*nullWhenEmpty=*/true};
    std::int64_t deleted = 0;
    for (auto& r : loaded.value.images) {
        if (auto t = linked.find(r.fileName); r.refCount == 0 && t != linked.end()) r.refCount = t->second.count;
        if (deletable(r)) {
            const std::string path = platform::JoinPath(folder, r.fileName);
            if (platform::RemoveFile(path).Ok() || platform::PathMissing(path)) {
                ++deleted;
                continue;
            }
        }
        kept.images.push_back(std::move(r));
    }
    if (Error e = SaveImagesIndex(folder, kept)) return Result<std::int64_t>::Failure(e);
    return deleted;
}

}  // namespace penvara
