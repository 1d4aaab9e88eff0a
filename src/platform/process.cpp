#include "platform/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/files.hpp"
#include "platform/paths.hpp"

extern char** environ;

namespace penvara::platform {
namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string ExitText(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? "" : "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal: ") + strsignal(WTERMSIG(status));
    return "exit status unknown";
}

std::string ReadUntilClosed(int fd) {
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return out;
        }
    }
}

}  // namespace

Result<std::string> LookPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = JoinPath(dir.empty() ? "." : dir, program);
        if (IsExecutableFile(candidate)) return candidate;
    }
    return Result<std::string>::failure("exec: \"" + program + "\": executable file not found in $PATH");
}

Result<std::string> RunCaptured(const std::string& program, const std::vector<std::string>& args) {
    return RunCaptured(program, args, RunOptions{});
}

namespace {

// The program's environment with PATH replaced, as owned strings for the child.
std::vector<std::string> EnvironmentWithPath(const std::string& pathValue) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PATH=", 5) != 0) env.emplace_back(*e);
    env.push_back("PATH=" + pathValue);
    return env;
}

}  // namespace

Result<std::string> RunCaptured(const std::string& program, const std::vector<std::string>& args,
                                const RunOptions& options) {
    auto resolved = LookPath(program);
    if (!resolved.ok()) return resolved;

    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return Result<std::string>::failure("pipe: " + SystemErrorText(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
    if (options.keepStderr)
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    std::vector<char*> envp;
    if (!options.pathValue.empty()) {
        envStore = EnvironmentWithPath(options.pathValue);
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
    }

    pid_t pid = 0;
    int rc = posix_spawn(&pid, resolved.value.c_str(), &actions, nullptr, argv.data(),
                         envp.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return Result<std::string>::failure("fork/exec " + resolved.value + ": " + SystemErrorText(rc));
    }
    std::string output = ReadUntilClosed(pipefd[0]);
    close(pipefd[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {std::move(output), ExitText(status)};
}

}  // namespace penvara::platform
