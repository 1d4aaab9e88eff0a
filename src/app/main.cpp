// Program entry: decode the build configuration, create the services, run one of the two front doors.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/app.hpp"
#include "app/command_line.hpp"
#include "build_info/build_config.hpp"
#include "filemanager/workspace.hpp"

namespace penvara {
extern const char* const kBuildConfigDocument;  // generated at build time
}

int main(int argc, char** argv) {
    using namespace penvara;
    ApplyBuildConfig(kBuildConfigDocument);
    // Tests point a build at an update feed of their own; a release build keeps its https feed.
    if (const char* feed = std::getenv("PENVARA_UPDATE_URL"); feed && *feed && !kReleaseBuild) updateFeedUrl = feed;

    auto cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!cl.ok()) {
        std::cerr << "penvara: " << cl.error.text << "\n" << kUsage;
        return 2;
    }
    if (cl.value.help) {
        std::cout << kUsage;
        return 0;
    }
    if (cl.value.version) {
        std::cout << currentVersion << "\n";
        return 0;
    }
    // The services live until the process ends; background tasks may still use them at exit.
    auto* services = new Services;
    // Stored before start-up, so the start restores it like any last workspace, image server included.
    if (!cl.value.path.empty()) {
        auto target = ResolveStartPath(cl.value.path);
        Error e = target.ok() ? RememberWorkspaceFolder(target.value.folder) : target.error;
        if (e) {
            std::cerr << "penvara: cannot open folder " << cl.value.path << ": " << e.text << "\n";
            return 2;
        }
        services->app.startupFile = target.value.file;
    }
    bridge::Registry registry;
    BindServices(*services, registry);
    bridge::Dispatcher dispatcher(registry);
    shell::Hooks hooks = MakeHooks(*services, dispatcher);

    Error err = cl.value.serve
                    ? shell::RunBrowserMode({cl.value.port}, dispatcher, hooks)
                    : shell::RunWindow({"Penvara", 1200, 800, 30, 30, 30, 255}, dispatcher, hooks);
    if (err) std::cerr << "Error: " << err.text << "\n";
    std::cout.flush();
    std::cerr.flush();
    // Calls and background tasks that are still running end with the process, without unwinding. A shell
    // that could not start (no display, port taken) is a failure, and scripts should see it as one.
    _exit(err ? 1 : 0);
}
