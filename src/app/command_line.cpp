/*
 * Turns the argument list into a CommandLine or the text of the first problem found. It neither
 * prints nor exits; ReadCommandLine does both with the result. Because an error ends the scan at
 * once, --help followed by an unknown option reports the option instead of showing the help.
 */
#include "app/command_line.hpp"

#include <charconv>

namespace penvara {

// The default port is written out here and also set in CommandLine::port, so a change must touch
// both.
const char* const kUsage =
    "Usage: penvara [--serve] [--port N] [FOLDER | FILE]\n"
    "\n"
    "Opens the Penvara window. With --serve, serves the same interface to a web browser on\n"
    "127.0.0.1 instead and prints its address. With FOLDER, that folder becomes the workspace;\n"
    "with FILE, the file's folder becomes the workspace and the file opens in a tab.\n"
    "\n"
    "  --serve      serve the interface to a browser instead of opening a window\n"
    "  --port N     port for --serve (default 10750)\n"
    "  --help       show this help and exit\n"
    "  --version    print the version and exit\n";

namespace {

Result<int> ParsePort(const std::string& text) {
    int port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first character that is not part of the number, so the end check is
    // what refuses "80x". An empty text or a number too large for int sets ec, and 0 and 65536
    // fail the range check.
    if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        return Result<int>::Failure("invalid port \"" + text + "\": expected a number from 1 to 65535");
    return port;
}

}  // namespace

Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    bool portGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        if (arg == "--serve") {
            cl.serve = true;
        } else if (arg == "--help" || arg == "-h") {
            cl.help = true;
        } else if (arg == "--version") {
            cl.version = true;
        } else if (arg == "--port" || arg.rfind("--port=", 0) == 0) {
            if (arg == "--port") {
                if (i + 1 >= args.size()) return Result<CommandLine>::Failure("option --port needs a value");
                // The next argument is taken whatever it looks like, so "--port --serve" fails
                // with --serve as an invalid port.
                value = args[++i];
            } else {
                // "--port=" is 7 characters long. With nothing after it the value is empty, which
                // ParsePort refuses.
                value = arg.substr(7);
            }
            auto port = ParsePort(value);
            if (!port.Ok()) return Result<CommandLine>::Failure(port.error);
            cl.port = port.value;
            portGiven = true;
        } else if (arg.empty() || arg[0] != '-') {
            if (arg.empty()) return Result<CommandLine>::Failure("FOLDER or FILE must not be empty");
            if (!cl.path.empty())
                return Result<CommandLine>::Failure("unexpected argument: " + arg +
                                                    " (only one FOLDER or FILE may be given)");
            cl.path = arg;
        } else {
            return Result<CommandLine>::Failure("unknown option: " + arg);
        }
    }
    // Checked after the loop so that --port may come before --serve.
    if (portGiven && !cl.serve) return Result<CommandLine>::Failure("option --port is only used with --serve");
    return cl;
}

}  // namespace penvara
