// The window's program, started by penvara with the same arguments.
#include "app/entry.hpp"

int main(int argc, char** argv) {
    using namespace penvara;
    CommandLine cl = ReadCommandLine(argc, argv);
    RunServices(cl, [](bridge::Dispatcher& dispatcher, const shell::Hooks& hooks) {
        return shell::RunWindow({"Penvara", 1200, 800, 30, 30, 30, 255}, dispatcher, hooks);
    });
}
