/*
 * Starts child processes with posix_spawn, collects their output and exit state, and finds or ends
 * processes by id. Spawn resolves the program through LookPath and hands over the pid and the pipe
 * read ends; its caller must drain and close those and then reap the pid, a sequence
 * RunCapturedWith carries out in one call. Reaping goes through WaitExit, so exit errors have one
 * form. Stop descriptors are polled but not read here, so a single wake-up stays visible to later
 * checks.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>
#include <thread>

#include "platform/files.hpp"
#include "platform/paths.hpp"

extern char** environ;

namespace penvara::platform {
namespace {

// Waits until `fd` can be read (or has hung up) or `stopFd` (when not -1) can: true for `fd`, false once
// stopped, whichever else is ready.
bool Readable(int fd, int stopFd) {
    // Without a stop descriptor there is nothing to choose between, so the caller goes straight on
    // to its own blocking call.
    if (stopFd < 0) return true;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
        // Any other poll failure counts as readable: the caller's read or wait then meets the
        // stream itself.
        if (errno != EINTR) return true;
    }
    // Testing the stop entry alone gives it priority: with both ready, the data stays unread.
    return fds[1].revents == 0;
}

// Timeout 0 makes this a check without waiting; ReadLines needs it because its block reader
// returns 0 for a stop and for the end of the stream alike.
bool Stopped(int stopFd) {
    pollfd one{stopFd, POLLIN, 0};
    return stopFd >= 0 && poll(&one, 1, 0) > 0;
}

// Folders usually carry the execute bit too and would pass access alone, hence the regular file
// test.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string ExitText(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? "" : "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal: ") + strsignal(WTERMSIG(status));
    return "exit status unknown";
}

}  // namespace

Result<std::string> LookPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    // An empty entry means the current folder: with PATH "/bin::/usr/bin", "tool" is tried as
    // /bin/tool, then in ".", then as /usr/bin/tool. The first match wins.
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = JoinPath(dir.empty() ? "." : dir, program);
        if (IsExecutableFile(candidate)) return candidate;
    }
    return Result<std::string>::Failure("exec: \"" + program + "\": executable file not found in $PATH");
}

namespace {

// The "=" must follow the name directly, so "PATH" matches "PATH=/bin" and the empty "PATH=", but
// not "PATHS=1".
bool HasName(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=';
}

// The child's environment: this program's, without the unset names, with PATH replaced when asked. The
// strings live in `store`.
std::vector<char*> ChildEnvironment(const SpawnOptions& options, std::vector<std::string>& store) {
    for (char** e = environ; *e; ++e) {
        bool dropped = !options.pathValue.empty() && HasName(*e, "PATH");
        for (const auto& name : options.unsetEnv) dropped = dropped || HasName(*e, name);
        if (!dropped) store.emplace_back(*e);
    }
    // The inherited PATH was dropped above, so the child sees one PATH entry and not two.
    if (!options.pathValue.empty()) store.push_back("PATH=" + options.pathValue);
    std::vector<char*> env;
    // Pointers are taken only once `store` is complete: adding a string could move the others and
    // leave earlier pointers dangling. `store` must stay alive and unchanged until the spawn is
    // done.
    for (auto& entry : store) env.push_back(entry.data());
    env.push_back(nullptr);
    return env;
}

// The result borrows from `program` and `args`, which must outlive it. The child's argv[0] is the
// name as the caller gave it, not the path LookPath found.
std::vector<char*> ArgvFor(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

Result<Child> Spawn(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options) {
    // The lookup uses this program's PATH; options.pathValue only affects what the child sees.
    auto resolved = LookPath(program);
    if (!resolved.Ok()) return Result<Child>::Failure(resolved.error);

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    // Discarding all output implies discarding standard error, so an error pipe is never made
    // without an output pipe, and the failure path below can close both output ends
    // unconditionally.
    const bool discardStderr = options.discardStderr || options.discardOutput;
    if (!options.discardOutput && pipe2(outPipe, O_CLOEXEC) != 0)
        return Result<Child>::Failure("pipe: " + SystemErrorText(errno));
    if (!options.mergeOutput && !discardStderr && pipe2(errPipe, O_CLOEXEC) != 0) {
        // Saved first, since close may overwrite errno.
        int err = errno;
        close(outPipe[0]);
        close(outPipe[1]);
        return Result<Child>::Failure("pipe: " + SystemErrorText(err));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.discardOutput) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    else posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    if (discardStderr) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    else posix_spawn_file_actions_adddup2(&actions, options.mergeOutput ? outPipe[1] : errPipe[1], STDERR_FILENO);
    if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (options.ownProcessGroup) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        // Group 0 means the child's own pid becomes the group id, which is why RunCapturedWith can
        // signal the group as -pid.
        posix_spawnattr_setpgroup(&attr, 0);
    }

    std::vector<char*> argv = ArgvFor(program, args);
    std::vector<std::string> envStore;
    auto env = ChildEnvironment(options, envStore);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, resolved.value.c_str(), &actions, &attr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // This process must give up its write ends, or a reader would never see the end of the stream
    // after the child exits.
    if (outPipe[1] >= 0) close(outPipe[1]);
    if (errPipe[1] >= 0) close(errPipe[1]);
    // posix_spawn returns the error number itself, so the message is built from rc and not from
    // errno.
    if (rc != 0) {
        if (outPipe[0] >= 0) close(outPipe[0]);
        if (errPipe[0] >= 0) close(errPipe[0]);
        return Result<Child>::Failure("fork/exec " + resolved.value + ": " + SystemErrorText(rc));
    }
    return Child{pid, outPipe[0], errPipe[0]};
}

Error StartDetached(const std::string& program, const std::vector<std::string>& args) {
    auto resolved = LookPath(program);
    if (!resolved.Ok()) return resolved.error;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::vector<char*> argv = ArgvFor(program, args);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, resolved.value.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return "fork/exec " + resolved.value + ": " + SystemErrorText(rc);
    // The pid is captured by value because the thread runs on after this function returns. Without
    // the wait, the ended child would remain a zombie for as long as this process lives.
    std::thread([pid] { WaitExit(pid); }).detach();
    return {};
}

Error WaitExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return "wait: " + SystemErrorText(errno);
    }
    return ExitText(status);
}

std::optional<Error> WaitExitUnlessStopped(pid_t pid, int stopFd) {
    // A process descriptor turns readable when the child ends, so the end and the stop are one poll.
    int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidFd < 0) return WaitExit(pid);
    // When the child has ended and the stop is ready too, the stop wins; the child is then not
    // reaped here and its pid still has to be waited for.
    bool stopped = !Readable(pidFd, stopFd);
    close(pidFd);
    if (stopped) return std::nullopt;
    return WaitExit(pid);
}

// The views passed to both callbacks point into buffers that are reused or shifted afterwards, so
// a callback must copy what it wants to keep.
void ReadLines(int fd, const std::function<void(std::string_view)>& onLine,
               const std::function<void(std::string_view)>& onBytes, int stopFd) {
    constexpr size_t kMaxLine = 64 * 1024;
    std::string pending;
    char buf[16384];
    auto emit = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        onLine(line);
    };
    // The next block; 0 at the end of the stream, on an error or once stopped.
    auto next = [&]() -> ssize_t {
        if (!Readable(fd, stopFd)) return 0;
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
        }
        return n < 0 ? 0 : n;
    };
    for (ssize_t n; (n = next()) > 0;) {
        std::string_view block(buf, static_cast<size_t>(n));
        if (onBytes) onBytes(block);
        pending.append(block);
        size_t from = 0;
        bool overlong = false;
        // A line may end in the same read that takes it past the limit: it is overlong all the same.
        for (size_t nl; !overlong && (nl = pending.find('\n', from)) != std::string::npos; from = nl + 1) {
            // Exactly 65536 bytes before the line feed still pass; 65537 end the lines. Lines
            // completed earlier in the same block have already been emitted.
            overlong = nl - from > kMaxLine;
            if (!overlong) emit(std::string_view(pending).substr(from, nl - from));
        }
        // Only the unfinished tail is kept: after "a\nb" arrives, "a" has been emitted and "b"
        // waits for the next block.
        pending.erase(0, from);
        if (overlong || pending.size() > kMaxLine) {
            while (next() > 0) {
            }
            close(fd);
            return;
        }
    }
    if (!pending.empty() && !Stopped(stopFd)) emit(pending);
    close(fd);
}

CapturedRun RunCapturedWith(const std::string& program, const std::vector<std::string>& args,
                            const SpawnOptions& options, std::chrono::milliseconds limit) {
    SpawnOptions merged = options;
    merged.mergeOutput = !options.discardStderr;
    auto child = Spawn(program, args, merged);
    if (!child.Ok()) return {"", child.error, false};

    CapturedRun run;
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[65536];
    for (;;) {
        if (limit.count() > 0 && !run.timedOut) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{child.value.out, POLLIN, 0};
            // The remaining time is worked out anew each turn, so output or a signal does not
            // extend the limit: with 500 ms allowed and data after 200, the next poll gets at most
            // 300. Poll is skipped once nothing is left, as a negative timeout would wait forever.
            int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                kill(options.ownProcessGroup ? -child.value.pid : child.value.pid, SIGKILL);
                // From here on the loop skips the poll and reads to the end of the stream, so
                // output written before the kill is kept.
                run.timedOut = true;
                continue;
            }
        }
        ssize_t n = read(child.value.out, buf, sizeof buf);
        if (n > 0) {
            run.output.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(child.value.out);
    // Waiting comes after draining: a child blocked on a full pipe would never exit.
    run.error = WaitExit(child.value.pid);
    return run;
}

CapturedRun RunCaptured(const std::string& program, const std::vector<std::string>& args) {
    return RunCapturedWith(program, args, {});
}

std::vector<std::string> ProcessCommandLine(pid_t pid) {
    std::vector<std::string> args;
    if (pid <= 0) return args;
    auto text = ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline");
    if (!text.Ok()) return args;
    std::string_view rest(text.value);
    while (!rest.empty()) {
        // Each argument ends in a zero byte, so empty ones survive: "a\0\0b\0" gives "a", "" and
        // "b". A last piece without the zero byte is kept too.
        size_t end = rest.find('\0');
        args.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return args;
}

// Signal 0 only tests: EPERM means the process exists but may not be signalled. A zombie still
// counts as existing.
bool ProcessExists(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

void EndProcessTree(pid_t pid, std::chrono::milliseconds grace) {
    // To kill, 0 and negative ids mean groups or all processes, so they must not get through.
    if (pid <= 0) return;
    pid_t target = getpgid(pid) == pid ? -pid : pid;
    if (kill(target, SIGTERM) != 0) return;
    auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked every 20 ms, so an early end cuts the grace period short. An ended process
        // counts as gone only once it has been reaped.
        if (kill(target, 0) != 0) return;
        usleep(20000);
    }
    kill(target, SIGKILL);
}

}  // namespace penvara::platform
