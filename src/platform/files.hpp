#pragma once
// File-system primitives shared by the services.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace penvara::platform {

// Every operation here refuses a path holding a NUL character with this text: the system would cut
// such a path short at the NUL and act on another file.
inline constexpr const char* kNulInPathError = "invalid path: contains a NUL character";
// That refusal, for code that hands a path to something other than these operations.
Error CheckPathText(const std::string& path);

// The text of the last system error (errno), as the platform words it.
std::string SystemErrorText(int err);

// Creates the folder and any missing parents with the given permission bits.
Error MakeDirs(const std::string& path, unsigned mode = 0755);

// No bound on a file's size.
inline constexpr std::uint64_t kAnySize = UINT64_MAX;

// Reads a whole regular file of at most maxBytes. Anything else is refused before a byte is read, and
// the open does not wait: a FIFO or a device put where a file is expected cannot hold the caller or fill
// its memory ("open PATH: not a regular file", "read PATH: larger than N bytes").
Result<std::string> ReadWholeFile(const std::string& path, std::uint64_t maxBytes = kAnySize);
// The same, but a file that does not exist is no error: nothing is returned for it. Decided by the failed
// open itself, so a file created a moment later cannot turn "missing" into an error.
Result<std::optional<std::string>> ReadFileIfPresent(const std::string& path, std::uint64_t maxBytes = kAnySize);
// The same from a descriptor opened by the caller: the file's bytes from its start, at most maxBytes.
Result<std::string> ReadOpenFile(int fd, const std::string& path, std::uint64_t maxBytes = kAnySize);

// A file written in pieces under a hidden temporary name ".STEM.XXXXXX" in its folder. It takes its
// real name only in `Commit`, once all its bytes reached the disk, so no reader and no crash ever sees
// it half-written under that name; unless committed it is removed when dropped. The first failure
// stops all further writing and is kept; it is told with the name the file was meant to get, as
// "open PATH: reason", "write PATH: reason" and so on.
class PendingFile {
public:
    PendingFile(const std::string& folder, const std::string& stem);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    void Write(std::string_view bytes);
    // The failure of an earlier step, if any.
    Error Failure(const std::string& shownPath) const;
    // Syncs the bytes, sets the permission bits and renames the file to `path`, replacing what is
    // there. Errors name `shownPath` when given, else `path`.
    Error Commit(const std::string& path, unsigned mode = 0644, const std::string& shownPath = "");

private:
    void Fail(const char* op);

    std::string temp_;
    int fd_ = -1;
    bool created_ = false;  // closed but still under its temporary name
    const char* failedOp_ = nullptr;
    int err_ = 0;
};

// Replaces a file's contents without ever leaving it half-written: the bytes go to a temporary file
// beside the target, which is renamed over it only once everything was written. The target keeps its
// permission bits (new files get 0644) and a symbolic link is written through to the file it names.
Error ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace penvara::platform

namespace penvara::platform {

// A path's metadata, symbolic links followed.
struct FileStat {
    bool isDir = false;
    bool isRegular = false;
    std::int64_t size = 0;
    std::time_t modTime = 0;
};

// Fails with "stat PATH: reason".
Result<FileStat> StatPath(const std::string& path);
// The metadata of the path itself, a symbolic link not followed; fails with "lstat PATH: reason".
Result<FileStat> LinkStatPath(const std::string& path);
// The metadata of the path itself, or nothing when nothing at all is there; any other failure is returned.
Result<std::optional<FileStat>> LinkStatIfPresent(const std::string& path);
// True only when nothing at all is at the path, not even a broken symbolic link.
bool PathMissing(const std::string& path);

// What a folder records about an entry, known without reading the entry's metadata.
enum class EntryKind { File, Folder, Link };
struct DirEntry {
    std::string name;
    EntryKind kind = EntryKind::File;
};
// The folder's entries in the order the file system keeps them, without "." and "..";
// fails with "open PATH: reason".
Result<std::vector<DirEntry>> ReadDirEntries(const std::string& path);

// Removes a file, or a symbolic link without touching what it names.
Error RemoveFile(const std::string& path);
// Removes a folder with everything in it; symbolic links inside are removed, never followed.
Error RemoveTree(const std::string& path);
// Renames, refusing with "file exists" when something is already at `to`, so nothing is overwritten.
Error RenameNoReplace(const std::string& from, const std::string& to);
// Creates an empty file (0644) only when nothing is at the path yet.
Error CreateNewFile(const std::string& path);
// Copies the bytes of `from` into `to` (created 0644 or truncated). The source is opened first; the
// destination's missing parent folders are created (0755) only once it opened.
Error CopyFileContents(const std::string& from, const std::string& to);

}  // namespace penvara::platform
