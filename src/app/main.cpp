// The front door: answers --help and --version, serves browser mode itself, and hands window mode to
// penvara-window, so that browser mode never loads the toolkit or the web engine.
#include <iostream>
#include <string>

#include "app/entry.hpp"

int main(int argc, char** argv) {
    using namespace penvara;
    CommandLine cl = ReadCommandLine(argc, argv);
    if (!cl.serve) {
        const std::string failure = StartWindowProgram(argv);  // returns only when the hand-over failed
        std::cerr << "Error: " << failure << "\n";
        return 1;
    }
    RunServices(cl, [&](bridge::Dispatcher& dispatcher, const shell::Hooks& hooks) {
        return shell::RunBrowserMode({cl.port}, dispatcher, hooks);
    });
}
