#pragma once
// The recognition service: the private Python runtime and the lifecycle of the recognition server.
#include <cstdint>
#include <string>

#include "logger/logger.hpp"
#include "shell/shell.hpp"

namespace penvara {

class PythonManager {
public:
    explicit PythonManager(Logger& logger) : logger_(logger) {}

    void Startup(Context ctx) { ctx_ = ctx; }

private:
    Context ctx_ = nullptr;
    Logger& logger_;
};

}  // namespace penvara
