/*
 * Creates the planted name through a child process, so that a test running as root can hand the
 * work to another user.
 */
#include "platform/planted_names.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/process.hpp"

namespace penvara::testing {

void PlantInSharedFolder(const std::string& folder, const std::string& name, Plant kind,
                         const std::string& linkTarget) {
    if (chmod(folder.c_str(), 01777) != 0) throw std::runtime_error("chmod " + folder);
    const std::string path = folder + "/" + name;
    // After `sh -c` and its script, "plant" becomes $0, the path $1 and the link target $2.
    // Passing them as arguments keeps spaces or quotes in a path from being read as shell code.
    std::vector<std::string> command = {"sh", "-c", "", "plant", path, linkTarget};
    command[2] = kind == Plant::Fifo ? "mkfifo \"$1\"" : kind == Plant::Link ? "ln -s \"$2\" \"$1\"" : "mkdir \"$1\"";
    if (getuid() == 0)
        command.insert(command.begin(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    const std::string program = command.front();
    command.erase(command.begin());
    auto run = platform::RunCaptured(program, command);
    if (!run.Ok()) throw std::runtime_error("planting " + path + " failed: " + run.error.text + " " + run.output);
}

const char* PlantName(Plant kind) {
    return kind == Plant::Fifo ? "FIFO" : kind == Plant::Link ? "symbolic link" : "folder";
}

}  // namespace penvara::testing
