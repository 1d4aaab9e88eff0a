#include "filemanager/text_search.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "common/utf8.hpp"
#include "filemanager/md_walk.hpp"

namespace penvara {
namespace {

enum class ReadOutcome { Read, Unreadable, TooLarge };

// Reads a regular file into `buffer` (kept between files so its memory is reused), in one read when
// the file does not change meanwhile. Non-blocking open: a FIFO named like a note must not hang the search.
// The walk checked where the path leads; a link put in its place since is not followed.
ReadOutcome ReadNote(const std::string& path, std::string& buffer) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return ReadOutcome::Unreadable;
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { close(*f); });
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return ReadOutcome::Unreadable;
    if (st.st_size > kMaxSearchedFileBytes) return ReadOutcome::TooLarge;
    // One byte more than the size, so a file that grew since fstat shows as such and is read to its end.
    buffer.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0) return ReadOutcome::Unreadable;
        if (n == 0) break;
        got += static_cast<size_t>(n);
        if (got > static_cast<size_t>(kMaxSearchedFileBytes)) return ReadOutcome::TooLarge;
        if (got == buffer.size()) buffer.resize(buffer.size() * 2);
    }
    buffer.resize(got);
    return ReadOutcome::Read;
}

}  // namespace

TextSearchSummary SearchMarkdownFiles(const std::string& root, const TextQuery& query, const TextSearchRun& run) {
    TextSearchSummary summary;
    std::string buffer;
    auto limit = static_cast<size_t>(std::max<std::int64_t>(run.limit, 0));
    TextScan scan{run.cancelled};
    WalkListedMdFiles(root, [&](const MdFile& note) {
        if (run.cancelled && run.cancelled()) return summary.cancelled = true, false;
        switch (ReadNote(note.target, buffer)) {
            case ReadOutcome::Unreadable:
                return ++summary.skipped.unreadable, true;
            case ReadOutcome::TooLarge:
                return ++summary.skipped.tooLarge, true;
            case ReadOutcome::Read:
                break;
        }
        if (!IsUtf8Text(buffer)) return ++summary.skipped.notText, true;
        ++summary.searched;
        FileHits file{note.path, {}};
        size_t room = limit - static_cast<size_t>(summary.hits);
        // One more than there is room for tells whether the limit cut anything off.
        if (!query.FindHits(buffer, room + 1, file.hits, scan)) return summary.cancelled = true, false;
        if (file.hits.size() > room) {
            file.hits.resize(room);
            summary.limitReached = true;
        }
        if (!file.hits.empty()) {
            summary.hits += static_cast<std::int64_t>(file.hits.size());
            ++summary.files;
            if (run.takeFileHits) run.takeFileHits(std::move(file));
        }
        return !summary.limitReached;
    });
    return summary;
}

}  // namespace penvara
