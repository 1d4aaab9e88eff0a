// The recognition server's lifecycle: start (or take over) the server, watch it, report and stop it.
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/socket_owner.hpp"
#include "python/module_names.hpp"
#include "python/python_manager.hpp"
#include "python/runtime_paths.hpp"
#include "python/server_http.hpp"
#include "python/server_probes.hpp"
#include "python/start_failures.hpp"
#include "python/thread_safe_writer.hpp"

namespace penvara {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kAlreadyRunning = "p2t is already running or starting";
constexpr auto kStopGrace = 2s;
// Recognition on a CPU can take a while for a large screenshot; a server that never answers must not
// keep the call (and the page's busy button) waiting for ever.
constexpr auto kRequestLimit = 120s;

bool IsActive(P2TRunState status) { return status != P2TRunState::Stopped; }

// Whether the process runs "p2t serve": a process id from the state file may since belong to anything.
bool IsRecognitionServer(std::int64_t pid) {
    auto args = platform::ProcessCommandLine(static_cast<pid_t>(pid));
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (std::filesystem::path(args[i]).filename() == "p2t" && args[i + 1] == "serve") return true;
    }
    return false;
}

// Whether the recorded server is ours to use: a process of this user that itself listens on the port.
// Anything else there (another user's server, a stale record) gets nothing, not even a probe.
bool IsOwnServer(const P2TState& state) {
    return state.port > 0 && state.port < 65536 &&
           platform::ProcessListensOn(static_cast<pid_t>(state.pid), static_cast<int>(state.port));
}

}  // namespace

// One started server process: its output buffer and the two one-entry queues its tasks fill.
struct PythonManager::ServerProcess {
    pid_t pid = -1;
    std::mutex mu;
    std::condition_variable changed;
    std::string output;
    std::optional<std::string> missing;
    bool exited = false;
    Error exitError;
};

// The tasks stop before the members they use go; a server left running goes on without its readers.
PythonManager::~PythonManager() { tasks_.StopAndJoin(); }

P2TStatus PythonManager::GetP2TStatus() {
    std::lock_guard lock(p2tMu_);
    if (p2tStatus_.status == P2TRunState::Stopped) {
        auto state = LoadP2TState();
        if (state && state->status == P2TRunState::Running) {
            if (IsOwnServer(*state)) {
                p2tStatus_ = {P2TRunState::Running, state->port};
            } else {
                ClearP2TState();
            }
        }
    }
    return p2tStatus_;
}

Result<P2TStatus> PythonManager::StartP2T(const std::string& version, std::int64_t port) {
    std::unique_lock lock(p2tMu_);
    if (IsActive(p2tStatus_.status)) return Result<P2TStatus>::Failure(kAlreadyRunning);
    if (p2tCmd_ && IsProcessAlive(p2tCmd_->pid)) return Result<P2TStatus>::Failure(kAlreadyRunning);
    if (auto state = LoadP2TState()) {
        if (IsOwnServer(*state) && IsP2TReady(state->port)) {
            p2tStatus_ = {P2TRunState::Running, state->port};
            return p2tStatus_;
        }
        if (IsActive(state->status)) {
            if (IsProcessAlive(state->pid) && IsRecognitionServer(state->pid)) {
                p2tStatus_ = {P2TRunState::Preparing, state->port};
                return Result<P2TStatus>::Failure(kAlreadyRunning);
            }
            ClearP2TState();
        }
    }
    p2tStatus_.status = P2TRunState::Preparing;
    lock.unlock();
    return Launch(version, port);
}

Result<P2TStatus> PythonManager::Launch(const std::string& version, std::int64_t requested) {
    if (!CheckVersion(version)) {
        UpdateP2TStatus(P2TRunState::Installing, 0);
        if (Error installed = InstallPython(version)) return FailStart(installed);
    }
    auto port = FindAvailablePort(requested);
    if (!port.Ok()) return FailStart(port.error);
    {
        std::lock_guard lock(p2tMu_);
        p2tStatus_.port = port.value;
        SaveP2TState(p2tStatus_.status, port.value, 0);
    }
    if (!IsPackageInstalled(version, "pix2text")) {
        logger_.Info("Installing pix2text...");
        if (Error pip = InstallForStart(version, "pix2text")) return FailStart(pip);
    }
    auto dir = GetDefaultInstallDir(version);
    if (!dir.Ok()) return FailStart(dir.error);
    std::string program = platform::JoinPath(dir.value, "bin/p2t");
    // Loopback only: the server has no login, so it must not be offered to the network.
    std::vector<std::string> args{"serve", "-l", "en,ch_sim", "-H", "127.0.0.1", "-p", std::to_string(port.value)};

    std::set<std::string> installed;
    for (int attempt = 0; attempt < 10; ++attempt) {
        auto server = SpawnServer(program, args);
        if (!server.Ok()) {
            logger_.Error("Failed to start P2T: " + server.error.text);
            if (Error pip = InstallForStart(version, "pix2text")) return FailStart(pip);
            continue;
        }
        auto outcome = AwaitReady(version, port.value, server.value, installed);
        if (outcome) return *outcome;
    }
    return FailStart("max retries exceeded");
}

Result<std::shared_ptr<PythonManager::ServerProcess>> PythonManager::SpawnServer(const std::string& program,
                                                                                 const std::vector<std::string>& args) {
    platform::SpawnOptions options;
    options.ownProcessGroup = true;  // so stopping ends everything the server started
    options.unsetEnv = kRedirectingPythonVariables;
    auto child = platform::Spawn(program, args, options);
    if (!child.Ok()) return Result<std::shared_ptr<ServerProcess>>::Failure(child.error);

    auto server = std::make_shared<ServerProcess>();
    server->pid = child.value.pid;
    auto reader = [this, server](int fd, bool warning) {
        ThreadSafeWriter writer{&server->output, &server->mu};
        platform::ReadLines(
            fd,
            [this, server, warning](std::string_view line) {
                std::string text = "[P2T] " + std::string(line);
                warning ? logger_.Warning(text) : logger_.Info(text);
                std::string module = ParseMissingModule(line);
                if (module.empty()) return;
                std::lock_guard lock(server->mu);
                if (!server->missing) server->missing = module;  // a full queue drops the name
                server->changed.notify_all();
            },
            [writer](std::string_view bytes) mutable { writer.Write(bytes); }, tasks_.StopFd());
    };
    tasks_.Start([this, server, reader, out = child.value.out, err = child.value.err] {
        std::thread outReader(reader, out, false);
        std::thread errReader(reader, err, true);
        auto exit = platform::WaitExitUnlessStopped(server->pid, tasks_.StopFd());
        outReader.join();
        errReader.join();
        if (exit) ReportExit(server, *exit);
    });
    return server;
}

std::optional<Result<P2TStatus>> PythonManager::AwaitReady(const std::string& version, std::int64_t port,
                                                           const std::shared_ptr<ServerProcess>& server,
                                                           std::set<std::string>& installed) {
    auto windowEnd = Clock::now() + timings_.window;
    auto nextTick = Clock::now() + timings_.tick;
    std::unique_lock lock(server->mu);
    for (;;) {
        server->changed.wait_until(lock, std::min(nextTick, windowEnd),
                                   [&] { return server->missing || server->exited; });
        if (server->missing) {
            std::string name = *server->missing;
            lock.unlock();
            platform::EndProcessTree(server->pid, kStopGrace);
            if (installed.count(name)) return FailStart("unresolved: " + name);
            installed.insert(name);
            PipInstall(version, {name});
            return std::nullopt;
        }
        if (server->exited) {
            Error exit = server->exitError;
            std::string output = server->output;
            std::string name = ParseMissingModule(server->output);
            lock.unlock();
            if (name.empty() || installed.count(name)) return FailStart(ServerExitText(output, exit));
            installed.insert(name);
            PipInstall(version, {name});
            return std::nullopt;
        }
        auto now = Clock::now();
        if (now >= windowEnd) {
            lock.unlock();
            return BecomeRunning(port, server, false);
        }
        if (now >= nextTick) {
            lock.unlock();
            // Our process must hold the port: another party may have taken it before our server bound it.
            if (platform::ProcessListensOn(server->pid, static_cast<int>(port)) && IsP2TReady(port))
                return BecomeRunning(port, server, true);
            lock.lock();
            nextTick = Clock::now() + timings_.tick;
        }
    }
}

Result<P2TStatus> PythonManager::BecomeRunning(std::int64_t port, std::shared_ptr<ServerProcess> server,
                                               bool logStarted) {
    std::lock_guard lock(p2tMu_);
    p2tCmd_ = server;
    p2tStatus_ = {P2TRunState::Running, port};
    SaveP2TState(P2TRunState::Running, port, server->pid);
    if (logStarted) logger_.Info("P2T started on port " + std::to_string(port));
    // An exit reported before the server became ours found no running server to reset.
    Result<P2TStatus> running = p2tStatus_;
    std::lock_guard serverLock(server->mu);
    if (server->exited) UpdateLocked(P2TRunState::Stopped, 0);
    return running;
}

// The exit result goes to the start that waits for it; the status resets when the server is the one this
// object knows as running: a stop forgets it, and a newer start has its own.
void PythonManager::ReportExit(const std::shared_ptr<ServerProcess>& server, Error exit) {
    {
        std::lock_guard lock(server->mu);
        server->exited = true;
        server->exitError = std::move(exit);
        server->changed.notify_all();
    }
    std::lock_guard lock(p2tMu_);
    if (p2tCmd_ == server) UpdateLocked(P2TRunState::Stopped, 0);
}

Result<P2TStatus> PythonManager::FailStart(Error error) {
    UpdateP2TStatus(P2TRunState::Stopped, 0);
    return Result<P2TStatus>::Failure(std::move(error));
}

void PythonManager::UpdateP2TStatus(P2TRunState status, std::int64_t port) {
    std::lock_guard lock(p2tMu_);
    UpdateLocked(status, port);
}

void PythonManager::UpdateLocked(P2TRunState status, std::int64_t port) {
    p2tStatus_ = {status, port};
    if (status == P2TRunState::Stopped) {
        p2tCmd_.reset();
        ClearP2TState();
    }
}

Error PythonManager::StopP2T() {
    std::lock_guard lock(p2tMu_);
    std::int64_t pid = 0;
    if (p2tCmd_) {
        pid = p2tCmd_->pid;
    } else if (auto state = LoadP2TState(); state && state->pid > 0) {
        pid = state->pid;
    }
    if (pid > 0 && IsRecognitionServer(pid)) platform::EndProcessTree(static_cast<pid_t>(pid), kStopGrace);
    UpdateLocked(P2TRunState::Stopped, 0);
    return {};
}

std::int64_t PythonManager::ServerPid() {
    {
        std::lock_guard lock(p2tMu_);
        if (p2tCmd_) return p2tCmd_->pid;
    }
    auto state = LoadP2TState();
    return state ? state->pid : 0;
}

Result<std::string> PythonManager::ProxyP2TRequest(const std::string& image) {
    P2TStatus status = GetP2TStatus();
    // Checked again for every image: the server may have ended since, and its port be another's now.
    if (status.status != P2TRunState::Running || !IsOwnServer({status.status, status.port, ServerPid()}))
        return Result<std::string>::Failure("P2T service not running");
    std::string_view payload(image);
    if (size_t comma = payload.find(','); comma != std::string_view::npos) payload.remove_prefix(comma + 1);
    auto reply =
        SendMultipartRequest("http://127.0.0.1:" + std::to_string(status.port) + "/pix2text", payload, kRequestLimit);
    if (!reply.Ok()) return Result<std::string>::Failure(reply.error);
    return reply.value.body;
}

}  // namespace penvara
