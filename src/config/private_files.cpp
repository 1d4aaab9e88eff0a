#include "config/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace penvara::config {
namespace {

constexpr mode_t kOthersBits = 077;

// Takes group and others off an entry of the folder; opened without following a link, so a link planted
// there cannot make this change the bits of whatever it names.
void TightenEntry(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & kOthersBits))
        (void)fchmod(fd, st.st_mode & 07700);
    close(fd);
}

}  // namespace

void EnsurePrivateFolder(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) (void)platform::MakeDirs(path, 0700);
        return;
    }
    if (!S_ISDIR(st.st_mode) || !(st.st_mode & kOthersBits)) return;
    if (chmod(path.c_str(), 0700) != 0) return;
    auto entries = platform::ReadDirEntries(path);
    if (!entries.ok()) return;
    for (const auto& entry : entries.value)
        if (entry.kind == platform::EntryKind::File) TightenEntry(platform::JoinPath(path, entry.name));
}

Error WritePrivateFile(const std::string& path, std::string_view bytes) {
    platform::PendingFile file(platform::DirName(path), path.substr(path.find_last_of('/') + 1));
    file.Write(bytes);
    return file.Commit(path, 0600);
}

}  // namespace penvara::config
