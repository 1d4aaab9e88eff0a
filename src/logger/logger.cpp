/*
 * Appends timestamped lines to a file named after the day of the start, and clears old entries out
 * of the same folder. The level methods and the process-wide log output all end in LogInternal,
 * where one mutex guards the descriptor and keeps lines from mixing. Startup has to open the file
 * first; without an open file, messages are dropped.
 */
#include "logger/logger.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <thread>

#include "config/settings.hpp"
#include "platform/clock.hpp"
#include "platform/paths.hpp"
#include "platform/process_log.hpp"

namespace penvara {
namespace {

// The same local clock time seven calendar days back.
std::time_t SevenDaysAgo() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The day may fall to zero or below; mktime carries it into the month before, so 3 March
    // becomes day -4, which is 24 February in a common year.
    tm.tm_mday -= 7;
    // Lets mktime work out daylight saving for that day; today's flag could shift the result by an
    // hour.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

bool Before(const timespec& a, std::time_t cutoff) { return a.tv_sec < cutoff; }

}  // namespace

Logger::~Logger() {
    if (logFile_ >= 0) close(logFile_);
}

void Logger::Startup(Context ctx) {
    ctx_ = ctx;
    SetupLogFile();
    platform::SetProcessLogOutput([this](std::string_view block) { Write(block); });
}

void Logger::SetupLogFile() {
    const std::string folder = config::GetLogDir().value;  // empty when home is unknown: the working folder
    const std::string path = platform::JoinPath(folder, "penvara_" + platform::NowLocal("%Y-%m-%d") + ".txt");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    {
        std::lock_guard lock(mu_);
        logFile_ = fd;
    }
    // The detached thread outlives this call, so it holds its own copy of the folder name.
    std::thread([folder] { CleanOldLogs(folder); }).detach();
}

void Logger::Info(std::string_view message) { LogInternal(std::string("[INFO] ").append(message)); }
void Logger::Warning(std::string_view message) { LogInternal(std::string("[WARNING] ").append(message)); }
void Logger::Error(std::string_view message) { LogInternal(std::string("[ERROR] ").append(message)); }

Result<std::size_t> Logger::Write(std::string_view bytes) {
    LogInternal(bytes);
    return bytes.size();
}

void Logger::LogInternal(std::string_view message) {
    std::lock_guard lock(mu_);
    // Stamped under the lock, so stamps are taken in the order the lines are written.
    std::string line = "[" + platform::NowLocal("%Y-%m-%d %H:%M:%S") + "] ";
    line.append(message);
    line += '\n';
    if (logFile_ < 0) return;
    // One write call per line; a short write or an error is dropped like any other log failure.
    (void)!write(logFile_, line.data(), line.size());
}

void Logger::CleanOldLogs(const std::string& folder) {
    if (folder.empty()) return;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const std::time_t cutoff = SevenDaysAgo();
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = platform::JoinPath(folder, name);
        struct stat st {};
        // lstat and remove both act on a symbolic link itself, not on its target.
        if (lstat(path.c_str(), &st) == 0 && Before(st.st_mtim, cutoff)) (void)std::remove(path.c_str());
    }
    closedir(dir);
}

}  // namespace penvara
