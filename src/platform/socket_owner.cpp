#include "platform/socket_owner.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace penvara::platform {
namespace {

constexpr const char* kListenState = "0A";

// The inodes of the sockets listening on the port, from both of the kernel's TCP tables. A row reads
// "sl local_address rem_address st tx_rx tr_when retrnsmt uid timeout inode ...", the address as
// HEX_IP:HEX_PORT.
std::set<std::string> ListeningInodes(int port) {
    std::set<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream row(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            if (!(row >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
                continue;
            const auto colon = local.rfind(':');
            if (state != kListenState || colon == std::string::npos) continue;
            if (std::strtol(local.c_str() + colon + 1, nullptr, 16) == port) inodes.insert(inode);
        }
    }
    return inodes;
}

bool RunsAsThisUser(pid_t pid) {
    struct stat st {};
    return stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0 && st.st_uid == getuid();
}

// Whether one of the process's open descriptors is one of the sockets ("socket:[INODE]").
bool HoldsAnyOf(pid_t pid, const std::set<std::string>& inodes) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        char target[64];
        const ssize_t n = readlinkat(dirfd(dir), entry->d_name, target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string_view link(target, static_cast<size_t>(n));
        if (link.substr(0, 8) != "socket:[" || link.back() != ']') continue;
        if (inodes.count(std::string(link.substr(8, link.size() - 9)))) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

bool PortHasListener(int port) { return !ListeningInodes(port).empty(); }

bool ProcessListensOn(pid_t pid, int port) {
    if (pid <= 0 || !RunsAsThisUser(pid)) return false;
    const auto inodes = ListeningInodes(port);
    return !inodes.empty() && HoldsAnyOf(pid, inodes);
}

}  // namespace penvara::platform
