/*
 * Wraps the POSIX file calls so that failures come back as values reading "operation path:
 * reason". Functions that take a path refuse one with an embedded NUL before it reaches the
 * system. Whole-file replacement goes through PendingFile: the bytes go to a temporary file in the
 * target's folder, are synced, and are then renamed over the target, so a reader sees the old
 * contents or the new, not a mixture. Reading is layered, with ReadWholeFile on ReadFileIfPresent
 * on ReadOpenFile, and the size limit is kept in the lowest layer.
 */
#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/paths.hpp"

namespace penvara::platform {
namespace {

// The error number is passed in because building the text may itself change errno.
std::string OpError(const char* op, const std::string& path, int err) {
    return std::string(op) + " " + path + ": " + SystemErrorText(err);
}

// c_str() ends at the first NUL for the system, so "a\0b" would silently act on "a".
bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// Follows a chain of symbolic links to the path that really holds the contents; the end of the chain
// may not exist yet.
std::string FollowLinks(std::string path) {
    // The count ends a cycle of links, which has no end of its own; the path reached by then is
    // returned.
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        // readlink fails both on something that is not a link and on a missing path; either one is
        // the end of the chain.
        if (n < 0) return path;
        std::string next(target, static_cast<size_t>(n));
        // A relative target counts from the folder of its link, not from the working directory:
        // for /etc/app.conf pointing to real.conf, the next path lies in /etc.
        path = next.front() == '/' ? next : JoinPath(DirName(path), next);
    }
    return path;
}

Error WriteAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return OpError("write", path, errno);
        }
        // write may take less than it was given: if 40000 of 65536 bytes go out, the other 25536
        // are offered again.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

}  // namespace

std::string SystemErrorText(int err) {
    std::string text = std::strerror(err);
    // Lower case because the text follows a colon. The cast matters, as tolower is undefined for
    // negative char values.
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

Error CheckPathText(const std::string& path) { return HoldsNul(path) ? Error(kNulInPathError) : Error(); }

Error MakeDirs(const std::string& path, unsigned mode) {
    if (HoldsNul(path)) return kNulInPathError;
    if (path.empty()) return Error("mkdir : " + SystemErrorText(ENOENT));
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        // stat follows links, so a link to a folder counts as a folder.
        return S_ISDIR(st.st_mode) ? Error() : Error(OpError("mkdir", path, ENOTDIR));
    }
    std::string parent = DirName(path);
    // Recursion climbs until it meets a folder that exists. For a/b/c with only a present, a/b is
    // made first and a/b/c after it.
    if (parent != path && parent != "." && parent != "/") {
        if (Error e = MakeDirs(parent, mode)) return e;
    }
    // EEXIST is accepted since another process may have made the folder after the stat above.
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return OpError("mkdir", path, errno);
    return {};
}

Result<std::string> ReadOpenFile(int fd, const std::string& path, std::uint64_t maxBytes) {
    using Out = Result<std::string>;
    struct stat st {};
    // Asking the descriptor rather than the path makes sure the file checked is the file read.
    if (fstat(fd, &st) != 0) return Out::Failure(OpError("stat", path, errno));
    if (!S_ISREG(st.st_mode)) return Out::Failure("open " + path + ": not a regular file");
    const auto tooLarge = [&] {
        return Out::Failure("read " + path + ": larger than " + std::to_string(maxBytes) + " bytes");
    };
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return tooLarge();
    std::string out;
    out.reserve(static_cast<size_t>(st.st_size));
    // The size is only a hint: a file may grow meanwhile, and some (under /proc) tell 0 and hold more.
    char buf[65536];
    for (off_t at = 0;;) {
        // pread uses its own offset, so the descriptor's file position neither matters nor moves.
        ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return Out::Failure(OpError("read", path, errno));
        }
        // Tested before appending, so out does not outgrow the limit. With a limit of 100000, a
        // first block of 65536 fits and a second full one is refused.
        if (out.size() + static_cast<size_t>(n) > maxBytes) return tooLarge();
        out.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return out;
}

Result<std::optional<std::string>> ReadFileIfPresent(const std::string& path, std::uint64_t maxBytes) {
    using Out = Result<std::optional<std::string>>;
    if (HoldsNul(path)) return Out::Failure(kNulInPathError);
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which
    // ReadOpenFile then rejects as not regular. O_NOCTTY keeps a terminal from becoming the
    // controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // ENOENT alone counts as absent; a refused permission, for one, remains an error.
    if (fd < 0) return errno == ENOENT ? Out(std::nullopt) : Out::Failure(OpError("open", path, errno));
    auto read = ReadOpenFile(fd, path, maxBytes);
    close(fd);
    if (!read.Ok()) return Out::Failure(read.error);
    return Out(std::move(read.value));
}

Result<std::string> ReadWholeFile(const std::string& path, std::uint64_t maxBytes) {
    auto read = ReadFileIfPresent(path, maxBytes);
    if (!read.Ok()) return Result<std::string>::Failure(read.error);
    if (!read.value) return Result<std::string>::Failure(OpError("open", path, ENOENT));
    return std::move(*read.value);
}

// The temporary file shares the target's folder because rename cannot cross file systems. A
// constructor has no result to return, so a failure is recorded and surfaces in Failure or Commit.
PendingFile::PendingFile(const std::string& folder, const std::string& stem) {
    temp_ = JoinPath(folder, "." + stem + ".XXXXXX");
    if (HoldsNul(temp_)) {
        failedOp_ = "open";
        err_ = EINVAL;
        return;
    }
    // mkostemp replaces the six X in place, so temp_ holds the real temporary name from here on.
    fd_ = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) Fail("open");
}

PendingFile::~PendingFile() {
    if (fd_ >= 0) close(fd_);
    // An open descriptor means Commit did not run; created_ means it ran but the rename did not
    // happen. After a successful Commit neither holds and the file stays.
    if (fd_ >= 0 || created_) unlink(temp_.c_str());
}

void PendingFile::Fail(const char* op) {
    // The first failure is kept, since later ones tend to follow from it. errno is read here, so
    // Fail must be called straight after the failing call.
    if (failedOp_) return;
    failedOp_ = op;
    err_ = errno;
}

void PendingFile::Write(std::string_view bytes) {
    // After a failure further writes do nothing, so callers can write several pieces and check
    // once at the end.
    while (!failedOp_ && !bytes.empty()) {
        ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno != EINTR) Fail("write");
            continue;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

Error PendingFile::Failure(const std::string& shownPath) const {
    return failedOp_ ? Error(OpError(failedOp_, shownPath, err_)) : Error();
}

Error PendingFile::Commit(const std::string& path, unsigned mode, const std::string& shownPath) {
    // mkostemp creates the file for its owner alone; fchmod sets the wanted mode and is not
    // narrowed by the umask.
    if (!failedOp_ && fchmod(fd_, mode) != 0) Fail("chmod");
    // Synced before the rename, or a crash could leave the final name on contents that had not
    // reached the disk.
    if (!failedOp_ && fsync(fd_) != 0) Fail("sync");
    const int fd = fd_;
    // Cleared before the close so that the destructor does not close the same number again;
    // created_ takes over the duty of removing the file.
    fd_ = -1;
    created_ = fd >= 0;
    if (fd >= 0 && close(fd) != 0) Fail("close");
    if (!failedOp_ && rename(temp_.c_str(), path.c_str()) != 0) Fail("rename");
    if (!failedOp_) created_ = false;  // it carries its real name now
    return Failure(shownPath.empty() ? path : shownPath);
}

Error ReplaceFileContents(const std::string& path, std::string_view bytes) {
    if (HoldsNul(path)) return kNulInPathError;
    // Renaming over a link would replace the link itself, so the file it leads to is replaced and
    // the link survives.
    const std::string target = FollowLinks(path);
    mode_t mode = 0644;
    if (struct stat st{}; stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return OpError("open", path, EISDIR);
        // Drops the file type and keeps the permission bits: 0100755 becomes 0755.
        mode = st.st_mode & 07777;
    }
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // taken.
    PendingFile file(DirName(target), target.substr(target.find_last_of('/') + 1));
    file.Write(bytes);
    return file.Commit(target, mode, path);
}

}  // namespace penvara::platform

namespace penvara::platform {
namespace {

EntryKind KindOf(int dirFd, const dirent& e) {
    switch (e.d_type) {
        case DT_DIR:
            return EntryKind::Folder;
        case DT_LNK:
            return EntryKind::Link;
        case DT_UNKNOWN:
            break;  // some file systems leave the type to a metadata read
        default:
            // Devices, sockets and FIFOs count as files too.
            return EntryKind::File;
    }
    struct stat st {};
    if (fstatat(dirFd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::File;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    return S_ISLNK(st.st_mode) ? EntryKind::Link : EntryKind::File;
}

}  // namespace

FileStat ToFileStat(const struct stat& st) {
    return FileStat{S_ISDIR(st.st_mode), S_ISREG(st.st_mode), static_cast<std::int64_t>(st.st_size), st.st_mtim.tv_sec};
}

Result<FileStat> StatPath(const std::string& path) {
    if (HoldsNul(path)) return Result<FileStat>::Failure(kNulInPathError);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return Result<FileStat>::Failure(OpError("stat", path, errno));
    return ToFileStat(st);
}

Result<FileStat> LinkStatPath(const std::string& path) {
    if (HoldsNul(path)) return Result<FileStat>::Failure(kNulInPathError);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return Result<FileStat>::Failure(OpError("lstat", path, errno));
    return ToFileStat(st);
}

Result<std::optional<FileStat>> LinkStatIfPresent(const std::string& path) {
    using Out = Result<std::optional<FileStat>>;
    if (HoldsNul(path)) return Out::Failure(kNulInPathError);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) return Out(ToFileStat(st));
    return errno == ENOENT ? Out(std::nullopt) : Out::Failure(OpError("lstat", path, errno));
}

bool PathMissing(const std::string& path) {
    auto st = LinkStatIfPresent(path);
    // An error other than absence gives false, and so does a dangling link, because the link
    // itself exists.
    return st.Ok() && !st.value;
}

Result<std::vector<DirEntry>> ReadDirEntries(const std::string& path) {
    if (HoldsNul(path)) return Result<std::vector<DirEntry>>::Failure(kNulInPathError);
    DIR* dir = opendir(path.c_str());
    if (!dir) return Result<std::vector<DirEntry>>::Failure(OpError("open", path, errno));
    std::vector<DirEntry> entries;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared again after each entry because KindOf may have set it.
    errno = 0;
    while (const dirent* e = readdir(dir)) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..") entries.push_back({std::string(name), KindOf(dirfd(dir), *e)});
        errno = 0;
    }
    // Saved before closedir can overwrite it.
    int err = errno;
    closedir(dir);
    if (err != 0) return Result<std::vector<DirEntry>>::Failure(OpError("readdirent", path, err));
    return entries;
}

Error RemoveFile(const std::string& path) {
    if (HoldsNul(path)) return kNulInPathError;
    // unlink removes a symbolic link itself, not what it points to.
    if (unlink(path.c_str()) != 0) return OpError("remove", path, errno);
    return {};
}

Error RemoveTree(const std::string& path) {
    if (HoldsNul(path)) return kNulInPathError;
    std::error_code ec;
    // A path that does not exist is no error for remove_all, and links inside the tree are removed
    // without being followed.
    std::filesystem::remove_all(path, ec);
    if (ec) return OpError("remove", path, ec.value());
    return {};
}

Error RenameNoReplace(const std::string& from, const std::string& to) {
    if (HoldsNul(from) || HoldsNul(to)) return kNulInPathError;
    // With this flag the kernel checks the target and renames in one step.
    int rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    // EINVAL also comes from moving a folder into itself; the plain rename then fails the same way
    // and is reported below.
    if (rc != 0 && errno == EINVAL) {  // a file system without the flag: test first, then rename
        struct stat st {};
        if (lstat(to.c_str(), &st) == 0) return "rename " + from + " " + to + ": " + SystemErrorText(EEXIST);
        rc = rename(from.c_str(), to.c_str());
    }
    if (rc != 0) return "rename " + from + " " + to + ": " + SystemErrorText(errno);
    return {};
}

Error CreateNewFile(const std::string& path) {
    if (HoldsNul(path)) return kNulInPathError;
    // O_EXCL makes the open fail if the name exists, even as a dangling link.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return OpError("open", path, errno);
    close(fd);
    return {};
}

Error CopyFileContents(const std::string& from, const std::string& to) {
    if (HoldsNul(from) || HoldsNul(to)) return kNulInPathError;
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return OpError("open", from, errno);
    const std::string folder = DirName(to);
    Error err = folder == "." ? Error() : MakeDirs(folder, 0755);
    // Errors are carried in err instead of returned from here on, so that both descriptors are
    // closed at the end. O_TRUNC empties an existing target before the first read.
    int out = err ? -1 : open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (!err && out < 0) err = OpError("open", to, errno);
    char buf[65536];
    while (!err) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno != EINTR) err = OpError("read", from, errno);
            continue;
        }
        err = WriteAll(out, std::string_view(buf, static_cast<size_t>(n)), to);
    }
    close(in);
    if (out >= 0) close(out);
    return err;
}

}  // namespace penvara::platform
