#pragma once
// The file service: the workspace folder, listings, file operations, the image store and its server.
#include <string>

#include "logger/logger.hpp"
#include "shell/shell.hpp"

namespace penvara {

class FileManager {
public:
    explicit FileManager(Logger& log) : log_(log) {}

    void Startup(Context ctx) { ctx_ = ctx; }

private:
    Context ctx_ = nullptr;
    Logger& log_;
};

}  // namespace penvara
