#pragma once
// The recognition service: the private Python runtime and the lifecycle of the recognition server.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "logger/logger.hpp"
#include "platform/owned_threads.hpp"
#include "platform/process.hpp"
#include "python/service_state.hpp"
#include "host/shell.hpp"

namespace penvara {

// How long a start waits, between readiness checks and in all, for the server to answer.
struct StartTimings {
    std::chrono::milliseconds tick{800};
    std::chrono::milliseconds window{300000};
};

class PythonManager {
public:
    explicit PythonManager(Logger& logger, StartTimings timings = {}) : logger_(logger), timings_(timings) {}
    // Stops and joins the tasks that read and wait for started children; the children run on.
    ~PythonManager();

    void Startup(Context ctx) { ctx_ = ctx; }
    void Shutdown(Context) { StopP2T(); }

    // The private runtime.
    Result<std::string> GetPythonPath(const std::string& version);
    Result<std::string> GetPipPath(const std::string& version);
    bool CheckVersion(const std::string& version);
    Error InstallPython(const std::string& version);
    Error PipInstall(const std::string& version, const std::vector<std::string>& packages);
    bool IsPackageInstalled(const std::string& version, const std::string& name);
    Result<std::string> RunScript(const std::string& version, const std::string& source);
    Error RunCommand(const std::string& version, const std::vector<std::string>& args);

    // The recognition server.
    Result<P2TStatus> StartP2T(const std::string& version, std::int64_t port);
    Error StopP2T();
    P2TStatus GetP2TStatus();
    Result<std::string> ProxyP2TRequest(const std::string& image);

private:
    struct ServerProcess;  // a server this program started, with what its reading and waiting tasks report

    // pip's run, and the start's own reading of a failure: the texts the user is shown.
    platform::CapturedRun RunPip(const std::string& version, const std::vector<std::string>& packages);
    Error InstallForStart(const std::string& version, const std::string& package);
    Result<P2TStatus> Launch(const std::string& version, std::int64_t port);
    Result<std::shared_ptr<ServerProcess>> SpawnServer(const std::string& program,
                                                       const std::vector<std::string>& args);
    // One attempt's wait: the outcome of the start, or nothing when the next attempt should begin.
    std::optional<Result<P2TStatus>> AwaitReady(const std::string& version, std::int64_t port,
                                                const std::shared_ptr<ServerProcess>& server,
                                                std::set<std::string>& installed);
    Result<P2TStatus> BecomeRunning(std::int64_t port, std::shared_ptr<ServerProcess> server, bool logStarted);
    Result<P2TStatus> FailStart(Error error);
    void UpdateP2TStatus(P2TRunState status, std::int64_t port);
    void UpdateLocked(P2TRunState status, std::int64_t port);
    void ReportExit(const std::shared_ptr<ServerProcess>& server, Error exit);
    // The process that should hold the server's port: the one this object started, else the recorded one.
    std::int64_t ServerPid();

    Context ctx_ = nullptr;
    Logger& logger_;
    P2TStatus p2tStatus_;
    std::shared_ptr<ServerProcess> p2tCmd_;
    std::mutex p2tMu_;
    StartTimings timings_;
    // The readers and waiters of started children, stopped and joined at destruction; declared last, so
    // they go before the members they use.
    platform::OwnedThreads tasks_;
};

}  // namespace penvara
