#include "platform/files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/paths.hpp"

namespace penvara::platform {
namespace {

std::string OpError(const char* op, const std::string& path, int err) {
    return std::string(op) + " " + path + ": " + SystemErrorText(err);
}

// Follows a chain of symbolic links to the path that really holds the contents; the end of the chain
// may not exist yet.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0) return path;
        std::string next(target, static_cast<size_t>(n));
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
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

}  // namespace

std::string SystemErrorText(int err) {
    std::string text = std::strerror(err);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

Error MakeDirs(const std::string& path, unsigned mode) {
    if (path.empty()) return Error("mkdir : " + SystemErrorText(ENOENT));
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? Error() : Error(OpError("mkdir", path, ENOTDIR));
    }
    std::string parent = DirName(path);
    if (parent != path && parent != "." && parent != "/") {
        if (Error e = MakeDirs(parent, mode)) return e;
    }
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return OpError("mkdir", path, errno);
    return {};
}

Result<std::string> ReadWholeFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Result<std::string>::failure(OpError("open", path, errno));
    std::string out;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            close(fd);
            return Result<std::string>::failure(OpError("read", path, err));
        }
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

Error ReplaceFileContents(const std::string& path, std::string_view bytes) {
    const std::string target = FollowLinks(path);
    mode_t mode = 0644;
    if (struct stat st {}; stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return OpError("open", path, EISDIR);
        mode = st.st_mode & 07777;
    }
    std::string temp = JoinPath(DirName(target), "." + target.substr(target.find_last_of('/') + 1) + ".XXXXXX");
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return OpError("open", path, errno);
    Error err = WriteAll(fd, bytes, path);
    if (err.ok() && fchmod(fd, mode) != 0) err = OpError("chmod", path, errno);
    if (err.ok() && fsync(fd) != 0) err = OpError("sync", path, errno);
    if (close(fd) != 0 && err.ok()) err = OpError("close", path, errno);
    if (err.ok() && rename(temp.c_str(), target.c_str()) != 0) err = OpError("rename", path, errno);
    if (!err.ok()) unlink(temp.c_str());
    return err;
}

}  // namespace penvara::platform
