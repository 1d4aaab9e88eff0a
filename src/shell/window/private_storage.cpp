/*
 * Makes folders and database files that their owner alone may open, and tightens ones that already
 * exist. A file is checked and changed through one open descriptor, a folder by its path. Work
 * stops at the first failure, and an empty Error means success.
 */
#include "shell/window/private_storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace penvara::shell {
namespace {

Error Failed(const char* op, const std::string& path) {
    return Error(std::string(op) + " " + path + ": " + platform::SystemErrorText(errno));
}

// Opens without following a link, checks it is a regular file and sets its mode.
Error NarrowFile(const std::string& path, int flags) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, so the regular-file check can reject it.
    // The 0600 here applies just to a file being created; fchmod handles an existing one.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0600);
    if (fd < 0) return (errno == ENOENT && !(flags & O_CREAT)) ? Error() : Failed("open", path);
    struct stat st {};
    Error result;
    if (fstat(fd, &st) != 0) result = Failed("stat", path);
    else if (!S_ISREG(st.st_mode)) result = Error("not a regular file: " + path);
    else if (fchmod(fd, 0600) != 0) result = Failed("chmod", path);
    close(fd);
    return result;
}

}  // namespace

Error MakePrivateFolder(const std::string& path) {
    if (Error e = platform::MakeDirs(platform::DirName(path))) return e;
    if (Error e = platform::MakeDirs(path, 0700)) return e;
    struct stat st {};
    // lstat examines a link itself, so a symbolic link at path is refused even when it leads to a
    // folder.
    if (lstat(path.c_str(), &st) != 0) return Failed("stat", path);
    if (!S_ISDIR(st.st_mode)) return Error("not a folder: " + path);
    if ((st.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) return Failed("chmod", path);
    return {};
}

Error MakePrivateDatabaseFile(const std::string& path) {
    if (Error e = NarrowFile(path, O_CREAT)) return e;
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        if (Error e = NarrowFile(path + side, 0)) return e;
    }
    return {};
}

}  // namespace penvara::shell
