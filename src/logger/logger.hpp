#pragma once
// The one log writer: a file per day of start in the log folder, one stamped line per message.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "host/shell.hpp"

namespace penvara {

class Logger {
public:
    Logger() = default;
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Opens the day's file, starts the clean-up of old files and takes over the process-wide log output.
    void Startup(Context ctx);

    void Info(std::string_view message);
    void Warning(std::string_view message);
    void Error(std::string_view message);
    // Writes the bytes as one line without a level; never fails.
    Result<std::size_t> Write(std::string_view bytes);

    // Removes every entry of the folder modified more than seven days ago (folders only when empty).
    static void CleanOldLogs(const std::string& folder);

private:
    void SetupLogFile();
    void LogInternal(std::string_view message);

    Context ctx_ = nullptr;
    int logFile_ = -1;
    std::mutex mu_;
};

}  // namespace penvara
