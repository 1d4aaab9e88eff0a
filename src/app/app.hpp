#pragma once
// The program's objects: the shared Logger and the five bound services, created once before the window
// opens, and the hooks the shell runs around the page's life.
#include <string>

#include "bridge/dispatcher.hpp"
#include "bridge/registry.hpp"
#include "filemanager/file_manager.hpp"
#include "logger/logger.hpp"
#include "python/python_manager.hpp"
#include "shell/front_door.hpp"
#include "soft/soft.hpp"
#include "system/system.hpp"

namespace penvara {

// Keeps the start-up context and offers the page the one shell operation it calls itself.
struct App {
    Context ctx = nullptr;
    std::string startupFile;  // the file the command line named, "" when none

    // The file to open in a tab once the workspace is shown (set before the shell starts).
    std::string GetStartupFile() { return startupFile; }

    // Opens a web address in the system's browser. Only http and https: the desktop would hand any other
    // scheme (file:, a custom handler) to a local program.
    Error OpenUrl(const std::string& url);
    // The notes service address the page's cloud client talks to.
    std::string NotesServiceUrl();
};

struct Services {
    Logger log;
    FileManager fileManager{log};
    System system{log, fileManager};
    Soft soft{log};
    PythonManager python{log};
    App app;
};

// What the command line's path opens: a folder as the workspace, or a file in its folder.
struct StartTarget {
    std::string folder;
    std::string file;  // absolute; "" for a folder
};
Result<StartTarget> ResolveStartPath(const std::string& path);

// The one table of bound methods, under their full names.
void BindServices(Services& services, bridge::Registry& registry);

// The start-up hook opens the dispatcher's gate once the services have started, so no page call runs
// against a service that has not.
shell::Hooks MakeHooks(Services& services, bridge::Dispatcher& dispatcher);

}  // namespace penvara
