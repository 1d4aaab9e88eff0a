// The private Python runtime: a virtual environment per minor version under the user's cache folder,
// pip from the configured package index, and scripts and commands run with that interpreter.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>

#include "config/settings.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "python/module_names.hpp"
#include "python/python_manager.hpp"
#include "python/runtime_paths.hpp"
#include "python/start_failures.hpp"

namespace penvara {
namespace {

using namespace std::chrono_literals;

// The child processes in this file all start with these options, so the listed variables are unset
// for each. Merging puts error output into the captured text, where the venv checks and
// ParseMissingModule look for their messages.
platform::SpawnOptions ChildOptions(bool merge = true) {
    platform::SpawnOptions options;
    options.mergeOutput = merge;
    options.unsetEnv = kRedirectingPythonVariables;
    return options;
}

// The interpreter that makes the environment: the matching minor version when the system has one that
// runs (a version manager's shim may stand in $PATH for a version it cannot run).
std::string VenvInterpreter(const std::vector<std::string>& parts) {
    // Needs at least two parts: "3" and "11" give python3.11.
    std::string exact = "python" + parts[0] + "." + parts[1];
    return platform::RunCapturedWith(exact, {"--version"}, ChildOptions()).error.Ok() ? exact : "python3";
}

// A fresh script file "script_<seconds>_XXXXXX.py": two runs in the same second never share it.
Result<std::string> WriteScript(const std::string& source) {
    auto dir = config::GetConfigDir();
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    std::string name = "script_" + std::to_string(seconds.count()) + "_XXXXXX.py";
    // Without a config folder the name stays relative, and the script lands in the working
    // directory.
    std::string path = dir.Ok() ? platform::JoinPath(dir.value, name) : name;
    // mkstemps replaces the X's in path itself, so path then holds the real name; 3 is the length
    // of ".py", which must stay at the end.
    int fd = mkstemps(path.data(), 3);
    if (fd < 0) return Result<std::string>::Failure("create script: " + platform::SystemErrorText(errno));
    size_t written = 0;
    while (written < source.size()) {
        ssize_t n = write(fd, source.data() + written, source.size() - written);
        if (n <= 0 && errno != EINTR) break;
        if (n > 0) written += static_cast<size_t>(n);
    }
    close(fd);
    return path;
}

}  // namespace

// Only builds the path; the interpreter need not exist yet. CheckVersion tests that.
Result<std::string> PythonManager::GetPythonPath(const std::string& version) {
    auto dir = GetDefaultInstallDir(version);
    if (!dir.Ok()) return dir;
    return platform::JoinPath(dir.value, "bin/python");
}

Result<std::string> PythonManager::GetPipPath(const std::string& version) {
    auto dir = GetDefaultInstallDir(version);
    if (!dir.Ok()) return dir;
    return platform::JoinPath(dir.value, "bin/pip");
}

// Both files must be there: an environment that has python but lacks pip counts as not installed,
// and InstallPython runs venv on it again. Neither program is run here.
bool PythonManager::CheckVersion(const std::string& version) {
    auto python = GetPythonPath(version);
    auto pip = GetPipPath(version);
    return python.Ok() && pip.Ok() && !platform::PathMissing(python.value) && !platform::PathMissing(pip.value);
}

Error PythonManager::InstallPython(const std::string& version) {
    if (CheckVersion(version)) return {};
    auto dir = GetDefaultInstallDir(version);
    if (!dir.Ok()) return dir.error;
    logger_.Info("Installing Python " + version + "...");
    std::string interpreter = VenvInterpreter(SplitVersion(version));
    // An exact version is returned only after it has run, so a failed lookup here means that the
    // python3 fallback is absent too.
    if (!platform::LookPath(interpreter).Ok()) {
        return "python3 not found: install the Debian package python3 and python3-venv";
    }
    // Only the parent is made here; venv creates the environment folder itself.
    if (Error made = platform::MakeDirs(platform::DirName(dir.value))) return made;
    auto options = ChildOptions();
    options.ownProcessGroup = true;  // the timeout ends venv and the pip it runs
    auto run = platform::RunCapturedWith(interpreter, {"-m", "venv", dir.value}, options, 300s);
    if (run.timedOut) return "install timeout";
    if (run.error) {
        logger_.Error("python venv failed: " + run.error.text + "\n" + run.output);
        // Debian ships venv's pip support separately, and venv then fails with a message that
        // mentions ensurepip. Either text is turned into advice on which package to install.
        if (run.output.find("ensurepip") != std::string::npos ||
            run.output.find("No module named venv") != std::string::npos) {
            return "python venv module not available: install the Debian package python3-venv";
        }
        return run.error;
    }
    // The folder was already resolved for this version above, so the path is used without another
    // check.
    auto pip = GetPipPath(version);
    if (platform::PathMissing(pip.value)) return "pip not found after install";
    return {};
}

// Gives the plain run error; InstallForStart makes the same run but turns its output into a text
// for the user.
Error PythonManager::PipInstall(const std::string& version, const std::vector<std::string>& packages) {
    return RunPip(version, packages).error;
}

Error PythonManager::InstallForStart(const std::string& version, const std::string& package) {
    auto run = RunPip(version, {package});
    if (run.error.Ok()) return {};
    return PipFailureText(run.output, run.error, package, PackageIndexUrl());
}

// Builds "install PACKAGES -i INDEX". A failure is logged here with pip's full output, since
// PipInstall passes on only the error.
platform::CapturedRun PythonManager::RunPip(const std::string& version, const std::vector<std::string>& packages) {
    auto pip = GetPipPath(version);
    if (!pip.Ok()) return {"", pip.error};
    std::vector<std::string> args{"install"};
    args.insert(args.end(), packages.begin(), packages.end());
    args.push_back("-i");
    args.push_back(PackageIndexUrl());
    auto run = platform::RunCapturedWith(pip.value, args, ChildOptions());
    if (run.error) logger_.Error("pip install failed: " + run.error.text + "\n" + run.output);
    return run;
}

bool PythonManager::IsPackageInstalled(const std::string& version, const std::string& name) {
    auto pip = GetPipPath(version);
    if (!pip.Ok()) return false;
    // pip show exits with an error for a package it does not know, so the exit status is the
    // answer. A missing pip also reads as not installed.
    return platform::RunCapturedWith(pip.value, {"show", name}, ChildOptions()).error.Ok();
}

Result<std::string> PythonManager::RunScript(const std::string& version, const std::string& source) {
    auto python = GetPythonPath(version);
    if (!python.Ok()) return Result<std::string>::Failure(python.error);
    auto script = WriteScript(source);
    if (!script.Ok()) return Result<std::string>::Failure(script.error);
    // Removes the script on every way out below, failures included.
    struct Remove {
        std::string path;
        ~Remove() { platform::RemoveFile(path); }
    } remove{script.value};

    // Python stops at the first import that fails, so each round can install just one module: a
    // script lacking three needs four runs. Each run starts the script from the top, repeating
    // whatever it did before the failed import. The limit also ends the case where an installed
    // package does not provide the module.
    for (int run = 0; run < 10; ++run) {
        auto result = platform::RunCapturedWith(python.value, {script.value}, ChildOptions());
        if (result.error.Ok()) return result.output;
        std::string module = ParseMissingModule(result.output);
        // A failure that names no module is the script's own, and running it again would not help.
        if (module.empty()) return Result<std::string>::Failure(result.error);
        // The import name is used as the package name.
        if (Error pip = PipInstall(version, {module})) return Result<std::string>::Failure(pip);
    }
    return Result<std::string>::Failure("max retries");
}

// Returns as soon as the child has started: success says nothing about how the command ends, and
// its exit status is not reported.
Error PythonManager::RunCommand(const std::string& version, const std::vector<std::string>& args) {
    auto python = GetPythonPath(version);
    if (!python.Ok()) return python.error;
    // The streams stay apart so that error output can be logged as warnings.
    auto child = platform::Spawn(python.value, args, ChildOptions(false));
    if (!child.Ok()) return child.error;
    auto log = [this](bool warning) {
        return [this, warning](std::string_view line) {
            warning ? logger_.Warning("[CMD] " + std::string(line)) : logger_.Info("[CMD] " + std::string(line));
        };
    };
    // One stop descriptor serves all three tasks, so the destructor can end them while the command
    // runs on.
    int stop = tasks_.StopFd();
    // Each stream has its own reader, as a child blocks once a pipe nobody empties is full.
    tasks_.Start([fd = child.value.out, onLine = log(false), stop] { platform::ReadLines(fd, onLine, nullptr, stop); });
    tasks_.Start([fd = child.value.err, onLine = log(true), stop] { platform::ReadLines(fd, onLine, nullptr, stop); });
    // Waiting collects the ended child, which would otherwise remain as a zombie.
    tasks_.Start([pid = child.value.pid, stop] { platform::WaitExitUnlessStopped(pid, stop); });
    return {};
}

}  // namespace penvara
