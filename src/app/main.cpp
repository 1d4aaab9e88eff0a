// The front door: answers --help and --version, serves browser mode itself, and hands window mode to
// penvara-window, so that browser mode never loads the toolkit or the web engine.
#include <iostream>

#include "app/entry.hpp"

int main(int argc, char** argv) {
    using namespace penvara;
    CommandLine cl = ReadCommandLine(argc, argv);
    if (!cl.serve) {
        std::cerr << "Error: " << StartWindowProgram(argv) << "\n";
        return 1;
    }
    RunServices(cl, [&](bridge::Dispatcher& dispatcher, const shell::Hooks& hooks) {
        return shell::RunBrowserMode({cl.port}, dispatcher, hooks);
    });
}
