#pragma once
// penvara [--serve] [--port N] [FOLDER | FILE] | --help | --version
#include <string>
#include <vector>

#include "common/result.hpp"

namespace penvara {

struct CommandLine {
    bool serve = false;
    int port = 10750;
    bool help = false;
    bool version = false;
    std::string path;  // the workspace folder, or a file to open in its folder; "" when none is given
};

extern const char* const kUsage;

// The parsed options, or the reason the arguments are wrong.
Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args);

}  // namespace penvara
