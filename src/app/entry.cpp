#include "app/entry.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "app/app.hpp"
#include "build_info/build_config.hpp"
#include "filemanager/workspace.hpp"

namespace penvara {

CommandLine ReadCommandLine(int argc, char** argv) {
    ApplyBuildConfig(kBuildConfigDocument);
    // Tests point a build at an update feed of their own; a release build keeps its https feed.
    if (const char* feed = std::getenv("PENVARA_UPDATE_URL"); feed && *feed && !kReleaseBuild) updateFeedUrl = feed;

    auto cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!cl.Ok()) {
        std::cerr << "penvara: " << cl.error.text << "\n" << kUsage;
        std::exit(2);
    }
    if (cl.value.help) {
        std::cout << kUsage;
        std::exit(0);
    }
    if (cl.value.version) {
        std::cout << currentVersion << "\n";
        std::exit(0);
    }
    return cl.value;
}

void RunServices(const CommandLine& cl, const FrontDoor& door) {
    // The services live until the process ends; background tasks may still use them at exit.
    auto* services = new Services;
    // Stored before start-up, so the start restores it like any last workspace, image server included.
    if (!cl.path.empty()) {
        auto target = ResolveStartPath(cl.path);
        Error e = target.Ok() ? RememberWorkspaceFolder(target.value.folder) : target.error;
        if (e) {
            std::cerr << "penvara: cannot open folder " << cl.path << ": " << e.text << "\n";
            _exit(2);
        }
        services->app.startupFile = target.value.file;
    }
    bridge::Registry registry;
    BindServices(*services, registry);
    bridge::Dispatcher dispatcher(registry);
    shell::Hooks hooks = MakeHooks(*services, dispatcher);

    Error err = door(dispatcher, hooks);
    if (err) std::cerr << "Error: " << err.text << "\n";
    std::cout.flush();
    std::cerr.flush();
    // Calls and background tasks that are still running end with the process, without unwinding. A shell
    // that could not start (no display, port taken) is a failure, and scripts should see it as one.
    _exit(err ? 1 : 0);
}

std::string StartWindowProgram(char** argv) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "cannot find this program's own path: " + ec.message();
    auto dir = self.parent_path();
    std::string tried;
    for (const auto& candidate : {dir / "penvara-window", dir.parent_path() / "libexec/penvara/penvara-window"}) {
        // argv[0] stays as given, so the window keeps this program's name (and the desktop's window class).
        execv(candidate.c_str(), argv);
        tried += (tried.empty() ? "" : ", ") + candidate.string() + ": " + std::strerror(errno);
    }
    return "cannot start the window (" + tried + ")";
}

}  // namespace penvara
