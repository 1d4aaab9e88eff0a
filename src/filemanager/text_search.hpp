#pragma once
// Searching the text of every Markdown file below a folder (the files a document-mode listing leads
// to), file by file in walk order, handing each file's hits on as soon as the file is done.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "filemanager/text_query.hpp"

namespace penvara {

// Larger files are passed over: no note is this long, and reading one would stall the search.
inline constexpr std::int64_t kMaxSearchedFileBytes = 16 * 1024 * 1024;

// What the page asks for: the query's options, the most hits wanted, and its own name for the search,
// which every batch of results carries back.
struct TextSearchOptions : TextQueryOptions {
    std::int64_t limit = 2000;
    std::string searchId;
};

struct FileHits {
    std::string path;
    std::vector<TextHit> hits;
};

// Files passed over, by reason; none of them stops the search.
struct SkippedFiles {
    std::int64_t unreadable = 0;
    std::int64_t notText = 0;  // not UTF-8, or binary (a NUL byte)
    std::int64_t tooLarge = 0;
};

struct TextSearchSummary {
    std::int64_t hits = 0;
    std::int64_t files = 0;     // files with hits
    std::int64_t searched = 0;  // files read and searched
    SkippedFiles skipped;
    bool limitReached = false;  // more hits were there than the limit let through
    bool cancelled = false;
};

struct TextSearchRun {
    std::int64_t limit = 0;
    std::function<bool()> cancelled;               // asked between files and between match attempts
    std::function<void(FileHits&&)> takeFileHits;  // each file that has hits, in walk order
};

TextSearchSummary SearchMarkdownFiles(const std::string& root, const TextQuery& query, const TextSearchRun& run);

}  // namespace penvara
