#include "platform/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace penvara::platform {
namespace {

constexpr mode_t kOthersBits = 077;

Error Failed(const char* op, const std::string& path) {
    return Error(std::string(op) + " " + path + ": " + SystemErrorText(errno));
}

// Opens without following a link (so a link planted there cannot redirect the change), checks it is a
// regular file and leaves it the owner's alone (an owner's program stays runnable).
Error NarrowFile(const std::string& path, int flags) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, 0600);
    if (fd < 0) return (errno == ENOENT && !(flags & O_CREAT)) ? Error() : Failed("open", path);
    struct stat st {};
    Error result;
    if (fstat(fd, &st) != 0) result = Failed("stat", path);
    else if (!S_ISREG(st.st_mode)) result = Error("not a regular file: " + path);
    else if (fchmod(fd, (st.st_mode & S_IXUSR) | 0600) != 0) result = Failed("chmod", path);
    close(fd);
    return result;
}

// The regular files directly inside a folder that was open to others; entries that are not regular
// files are left as they are.
void NarrowFilesInside(const std::string& folder) {
    auto entries = ReadDirEntries(folder);
    if (!entries.Ok()) return;
    for (const auto& entry : entries.value)
        if (entry.kind == EntryKind::File) (void)NarrowFile(JoinPath(folder, entry.name), 0);
}

}  // namespace

Error MakePrivateFolder(const std::string& path) {
    if (Error e = MakeDirs(DirName(path))) return e;
    if (Error e = MakeDirs(path, 0700)) return e;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return Failed("stat", path);
    if (!S_ISDIR(st.st_mode)) return Error("not a folder: " + path);
    if ((st.st_mode & 07777) == 0700) return {};
    if (chmod(path.c_str(), 0700) != 0) return Failed("chmod", path);
    if (st.st_mode & kOthersBits) NarrowFilesInside(path);
    return {};
}

Error MakePrivateDatabaseFile(const std::string& path) {
    if (Error e = NarrowFile(path, O_CREAT)) return e;
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        if (Error e = NarrowFile(path + side, 0)) return e;
    }
    return {};
}

Error WritePrivateFile(const std::string& path, std::string_view bytes) {
    PendingFile file(DirName(path), path.substr(path.find_last_of('/') + 1));
    file.Write(bytes);
    return file.Commit(path, 0600);
}

}  // namespace penvara::platform
