#pragma once
// Running other programs: always directly with separate arguments, never through a command shell.
#include <string>
#include <vector>

#include "common/result.hpp"

namespace penvara::platform {

// Runs the program to its end with standard input from /dev/null and returns what it wrote to standard
// output and standard error, interleaved as written. The error is "exit status N" for a non-zero exit,
// "signal: NAME" when a signal ended it, or the reason it could not be started.
Result<std::string> RunCaptured(const std::string& program, const std::vector<std::string>& args);

// How a child runs when it needs more than the defaults above.
struct RunOptions {
    std::string workDir;    // the folder it starts in; "" keeps the program's own
    std::string pathValue;  // when set, PATH in its environment (otherwise the program's own)
    bool keepStderr = true; // false: standard error is discarded and only standard output returned
};
Result<std::string> RunCaptured(const std::string& program, const std::vector<std::string>& args,
                                const RunOptions& options);

// Looks a program name up in $PATH the way the system does; a name with a slash is taken as it is.
Result<std::string> LookPath(const std::string& program);

}  // namespace penvara::platform
