#pragma once
// What both programs (penvara and penvara-window) do around their front door: read the build settings
// and the command line, create and bind the services, run the door, and end the process.
#include <functional>
#include <string>

#include "app/command_line.hpp"
#include "bridge/dispatcher.hpp"
#include "shell/front_door.hpp"

namespace penvara {

// The command line to run with. Answers --help and --version and rejects wrong arguments itself,
// ending the process.
CommandLine ReadCommandLine(int argc, char** argv);

using FrontDoor = std::function<Error(bridge::Dispatcher&, const shell::Hooks&)>;

// Creates the services, runs the front door and ends the process with its outcome.
[[noreturn]] void RunServices(const CommandLine& cl, const FrontDoor& door);

// Replaces this process with the window's program, found beside this program (a build folder) or in the
// installation's libexec/penvara folder. Returns only when that fails, with the reason.
std::string StartWindowProgram(char** argv);

}  // namespace penvara
