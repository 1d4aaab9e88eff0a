#pragma once
// The process-wide standard log output. Libraries that have no logger of their own (the HTTP server,
// the window toolkit) report here; the program's Logger takes the output over at start-up. Each message
// is stamped "YYYY/MM/DD HH:MM:SS " and ends in a line feed before it reaches the output.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace penvara::platform {

using LogOutput = std::function<void(std::string_view block)>;

// Replaces where stamped messages go; before any call they go to standard error.
void SetProcessLogOutput(LogOutput output);
// Stamps the message and hands it to the current output as one block.
void ProcessLog(std::string_view message);

// The message of a caught exception, for reporting it: what() of a standard exception, else a fixed text.
std::string ExceptionText(std::exception_ptr error);

}  // namespace penvara::platform
