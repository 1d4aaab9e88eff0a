/*
 * Trashes an item by moving it, not copying it, so the trash must lie on the item's own file
 * system. MoveToTrash compares device numbers to choose between the home trash and one at the top
 * of the item's mount, then hands over to MoveIntoTrashDir. There the info file comes first,
 * because creating it reserves the name; the item follows under that same name, and a failed write
 * or move takes the info away again.
 */
#include "platform/trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace penvara::platform {
namespace {

constexpr unsigned kPrivateDir = 0700;

Error SystemError(const std::string& op, const std::string& path, int err) {
    return op + " " + path + ": " + SystemErrorText(err);
}

// A folder of ours to keep trash in: made when missing; a symbolic link or anything else refused.
Error OwnFolder(const std::string& path) {
    // An existing entry is no error yet: the checks below decide whether it can be used.
    if (mkdir(path.c_str(), kPrivateDir) != 0 && errno != EEXIST) return SystemError("mkdir", path, errno);
    struct stat st {};
    // lstat looks at a link itself, so a link to a folder fails the S_ISDIR test.
    if (lstat(path.c_str(), &st) != 0) return SystemError("lstat", path, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) return "not a trash folder of ours: " + path;
    return {};
}

// A relative or empty XDG_DATA_HOME is ignored. An empty result means no home is known, and
// MoveToTrash then turns to the mount's trash.
std::string DataHome() {
    if (const char* v = std::getenv("XDG_DATA_HOME"); v && *v == '/') return v;
    auto home = HomeDir();
    return home.Ok() ? JoinPath(home.value, ".local/share") : "";
}

// The top of the mount holding `path`: the highest folder above it on the same device.
std::string MountTop(const std::string& path, dev_t device) {
    // For /media/usb/a/b.txt with usb mounted, top starts at /media/usb/a, climbs to /media/usb
    // and stops there, as /media is on another device. The root is its own parent, which ends the
    // loop.
    std::filesystem::path top = std::filesystem::path(path).parent_path();
    for (auto up = top.parent_path(); up != top; top = up, up = top.parent_path()) {
        struct stat st {};
        if (stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
    }
    return top.string();
}

// A path below `top` relative to it, as the info of a topdir trash records it.
std::string RelativeTo(const std::string& path, const std::string& top) {
    // The root already ends in its slash, so one character goes; otherwise top and the slash after
    // it go: /media/usb/a/b.txt below /media/usb loses 11 characters and leaves a/b.txt.
    if (top == "/") return path.substr(1);
    return path.substr(top.size() + 1);
}

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~' || c == '/';
}

// Claims a name in the trash by creating its info file exclusively: "NAME", else "NAME.2", "NAME.3"...
Result<std::string> ClaimName(const std::string& trashDir, const std::string& base, int& fd) {
    for (int n = 1; n < 10000; ++n) {
        std::string name = n == 1 ? base : base + "." + std::to_string(n);
        std::string info = trashDir + "/info/" + name + ".trashinfo";
        // O_EXCL makes creation itself the claim, so two programs trashing the same name cannot
        // both get it. On success the descriptor stays open for the caller to write and close.
        fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The item's own name may be taken in "files" by an entry without info.
            if (!PathMissing(trashDir + "/files/" + name)) {
                close(fd);
                unlink(info.c_str());
                continue;
            }
            return name;
        }
        // Only a taken name is worth another number; other errors end the search at once.
        if (errno != EEXIST) return Result<std::string>::Failure(SystemError("open", info, errno));
    }
    return Result<std::string>::Failure("no free name in the trash for " + base);
}

}  // namespace

std::string TrashInfoText(const std::string& originalPath, std::time_t deletedAt) {
    std::string encoded;
    // Unsigned bytes keep %02X at two digits for non-ASCII text: a space gives %20, and a UTF-8 é
    // gives %C3%A9.
    for (unsigned char c : originalPath) {
        if (Unreserved(c)) {
            encoded += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    std::tm local{};
    localtime_r(&deletedAt, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + encoded + "\nDeletionDate=" + date + "\n";
}

Result<std::string> TopdirTrash(const std::string& topdir, unsigned uid) {
    const std::string shared = JoinPath(topdir, ".Trash");
    struct stat st {};
    // The sticky bit keeps users from renaming or removing each other's folders in the shared one.
    // If our folder there is unusable, the private .Trash-UID is tried instead.
    if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const std::string mine = JoinPath(shared, std::to_string(uid));
        if (OwnFolder(mine).Ok()) return mine;
    }
    const std::string own = JoinPath(topdir, ".Trash-" + std::to_string(uid));
    if (Error e = OwnFolder(own)) return Result<std::string>::Failure(e);
    return own;
}

Error MoveIntoTrashDir(const std::string& trashDir, const std::string& path, const std::string& recordedPath) {
    for (const char* sub : {"", "/files", "/info"}) {
        // The empty entry handles the trash folder itself first, since mkdir makes one level only;
        // its parent must already exist.
        if (Error e = OwnFolder(trashDir + sub)) return e;
    }
    int fd = -1;
    auto name = ClaimName(trashDir, std::filesystem::path(path).filename().string(), fd);
    if (!name.Ok()) return name.error;
    const std::string info = trashDir + "/info/" + name.value + ".trashinfo";
    const std::string text = TrashInfoText(recordedPath, std::time(nullptr));
    // A short write counts as failure, so a cut-off info file is not kept.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Saved before close and unlink, which may change errno.
    const int writeErr = errno;
    close(fd);
    if (!written) {
        unlink(info.c_str());
        return SystemError("write", info, writeErr);
    }
    if (Error e = RenameNoReplace(path, trashDir + "/files/" + name.value)) {
        // Without this the trash would list an item that never left its place.
        unlink(info.c_str());
        return e;
    }
    return {};
}

Error MoveToTrash(const std::string& given) {
    if (Error e = CheckPathText(given)) return e;
    // The parent and file name are taken from this text, so it must be absolute. A trailing slash
    // would leave the file name empty and make lstat follow a link.
    std::string path = std::filesystem::absolute(given).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat item {};
    if (lstat(path.c_str(), &item) != 0) return SystemError("lstat", path, errno);

    const std::string dataHome = DataHome();
    struct stat home {};
    // The folder is made first so that its device can be compared even on first use.
    if (!dataHome.empty() && MakeDirs(dataHome, kPrivateDir).Ok() && stat(dataHome.c_str(), &home) == 0 &&
        home.st_dev == item.st_dev) {
        return MoveIntoTrashDir(JoinPath(dataHome, "Trash"), path, path);
    }
    const std::string top = MountTop(path, item.st_dev);
    auto trash = TopdirTrash(top, getuid());
    if (!trash.Ok()) return kNoTrashError + given;
    // A trash on the mount records the path relative to its top, so the entry still fits when the
    // volume is mounted elsewhere.
    return MoveIntoTrashDir(trash.value, path, RelativeTo(path, top));
}

}  // namespace penvara::platform
