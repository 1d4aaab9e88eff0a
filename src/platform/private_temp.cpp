/*
 * Creates temporary folders and files under names that must be new, and opens existing regular
 * files for reading. PrivateTempDir removes its tree when destroyed unless it was released.
 * Descriptors returned by CreateExclusiveFile and OpenRegularFile are the caller's to close;
 * WriteExclusiveFile closes its own.
 */
#include "platform/private_temp.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace penvara::platform {

// A failure is kept in error_ and path_ stays empty, which also tells the destructor that there is
// nothing to remove.
PrivateTempDir::PrivateTempDir(const std::string& prefix) {
    const std::string pattern = JoinPath(TempDir(), prefix + "XXXXXX");
    std::string made = pattern;  // mkdtemp fills in the X's
    if (auto e = CheckPathText(pattern)) {
        error_ = e;
    } else if (mkdtemp(made.data()) == nullptr) {
        error_ = "mkdtemp " + pattern + ": " + SystemErrorText(errno);
    } else {
        path_ = made;
    }
}

PrivateTempDir::~PrivateTempDir() {
    if (!path_.empty() && !released_) RemoveTree(path_);
}

std::string PrivateTempDir::operator/(const std::string& name) const { return JoinPath(path_, name); }

Result<int> CreateExclusiveFile(const std::string& path, unsigned mode) {
    if (auto e = CheckPathText(path)) return Result<int>::Failure(e);
    // O_EXCL makes the call fail when the name already exists, even as a dangling link, so an
    // existing file is never opened or truncated.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return Result<int>::Failure("open " + path + ": " + SystemErrorText(errno));
    // The process's umask must not widen or narrow what was asked for.
    fchmod(fd, mode);
    return fd;
}

Error WriteExclusiveFile(const std::string& path, const std::string& bytes, unsigned mode) {
    auto fd = CreateExclusiveFile(path, mode);
    if (!fd.Ok()) return fd.error;
    size_t done = 0;
    int err = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from done; after an error
        // the partial file stays on disk.
        ssize_t n = write(fd.value, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Closing can report a late write error, but an earlier one takes precedence in the message.
    if (close(fd.value) != 0 && err == 0) err = errno;
    return err == 0 ? Error() : Error("write " + path + ": " + SystemErrorText(err));
}

Result<int> OpenRegularFile(const std::string& path) {
    if (auto e = CheckPathText(path)) return Result<int>::Failure(e);
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Result<int>::Failure("open " + path + ": " + SystemErrorText(errno));
    struct stat st {};
    // Checks the open descriptor rather than the path, so the answer holds for the very file the
    // caller receives.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Result<int>::Failure("open " + path + ": not a regular file");
    }
    // Regular files never block; the flag only kept a FIFO from holding the open.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace penvara::platform
