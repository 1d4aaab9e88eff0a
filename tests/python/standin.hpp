#pragma once
// The stand-in recognition server and its package index, run as real processes for the tests.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace penvara::testing {

// A child process whose first output line is read at start; ended (with its group) when dropped.
class BackgroundProcess {
public:
    BackgroundProcess(const std::string& program, const std::vector<std::string>& args);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    const std::string& FirstLine() const { return firstLine_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string firstLine_;
};

// The stand-in server run straight from its source with the system's python3, listening on loopback.
class StandinServer {
public:
    StandinServer();
    std::int64_t Port() const { return port_; }
    pid_t Pid() const { return process_->Pid(); }

private:
    std::int64_t port_ = 0;
    std::unique_ptr<BackgroundProcess> process_;
};

// The stand-in wheels behind a local "simple" index; `Url()` is the index address for pip.
class StandinIndex {
public:
    StandinIndex();
    const std::string& Url() const { return process_.FirstLine(); }

private:
    TempDir folder_;
    BackgroundProcess process_;
};

// A minimal valid PNG image of the given number of bytes (padded with an ancillary chunk).
std::string PngOfSize(size_t bytes);
// Waits up to `seconds` for the condition; true when it held.
bool WaitFor(const std::function<bool()>& condition, double seconds);

}  // namespace penvara::testing
