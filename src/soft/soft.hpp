#pragma once
// The converter service: installs and runs the document converter and reads the bibliography.
#include "logger/logger.hpp"
#include "shell/shell.hpp"

namespace penvara {

class Soft {
public:
    explicit Soft(Logger& logger) : logger_(logger) {}

    void Startup(Context ctx) { ctx_ = ctx; }

private:
    Context ctx_ = nullptr;
    Logger& logger_;
};

}  // namespace penvara
