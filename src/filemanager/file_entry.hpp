#pragma once
// One listed entry, and the rules every listing and walk of the workspace shares: hidden names, the
// skipped folder names, the extension rule and the sort order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/image_types.hpp"
#include "platform/files.hpp"

namespace penvara {

struct FileEntry {
    std::string name;
    std::string path;
    bool isDir = false;
    std::int64_t size = 0;
    std::string modTime;    // local time, RFC 3339 with whole seconds
    std::string extension;  // files only: lower-cased, dot included; "" for folders

    bool operator==(const FileEntry&) const = default;
};

// Lower-cases the whole Unicode text, not only ASCII, so sorting and extensions agree for any script.
std::string LowerText(std::string_view text);

// The lower-cased part of the name from its last dot on; "" without a dot.
std::string ExtensionOf(std::string_view name);

bool IsHiddenName(std::string_view name);
// Dependency, build and scratch folders, compared exactly (case matters).
bool IsSkippedFolderName(std::string_view name);
bool IsMarkdownExtension(std::string_view ext);

FileEntry MakeFileEntry(std::string name, std::string path, const platform::FileStat& st);

// Folders first, then by the lower-cased name compared byte by byte.
void SortEntries(std::vector<FileEntry>& entries);

}  // namespace penvara
