#pragma once
// Running other programs: always directly with separate arguments, never through a command shell.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace penvara::platform {

// What a finished child wrote to its standard output and standard error, interleaved as written, and how
// it ended: both at once, since a failing program's output says why. The error is "exit status N" for a
// non-zero exit, "signal: NAME" when a signal ended it, or the reason it could not be started.
struct CapturedRun {
    std::string output;
    Error error;
    bool timedOut = false;
    bool Ok() const { return error.Ok(); }
};

// Runs the program to its end with standard input from /dev/null.
CapturedRun RunCaptured(const std::string& program, const std::vector<std::string>& args);

// How a child is started. Standard input is always /dev/null.
struct SpawnOptions {
    bool mergeOutput = false;           // standard error goes to the standard output pipe
    bool discardStderr = false;         // standard error goes to /dev/null (no pipe for it)
    bool discardOutput = false;         // both output streams go to /dev/null (no pipes at all)
    bool ownProcessGroup = false;       // the child leads a new process group, so the whole tree can be ended
    std::vector<std::string> unsetEnv;  // environment variables the child does not inherit
    std::string workDir;                // the folder it starts in; "" keeps this program's own
    std::string pathValue;              // when set, PATH in its environment
};

// A started child: its id and the read ends of its output pipes (-1 when merged or discarded).
struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// Starts the program with separate arguments (looked up in $PATH) without waiting for it.
Result<Child> Spawn(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options);

// Starts the program in a session of its own with /dev/null as its standard streams and does not wait
// for it (a background thread reaps it), so it outlives this process. The error is the reason it could not
// be started.
Error StartDetached(const std::string& program, const std::vector<std::string>& args);

// Waits for a child of this process and returns its exit error in the form RunCaptured uses.
Error WaitExit(pid_t pid);

// WaitExit that gives up, leaving the child running, once `stopFd` becomes readable: nothing then.
std::optional<Error> WaitExitUnlessStopped(pid_t pid, int stopFd);

// Reads the stream to its end line by line: lines end at line feeds, a carriage return before the line
// feed is dropped, the last line counts without a line feed. Every block read also goes to `onBytes`
// (when set) before its lines. A line longer than 64 KiB ends the lines; the rest is still read and
// dropped, so the writer never blocks on a full pipe or dies of a closed one. Reading also ends, without
// the unfinished line, once `stopFd` (when not -1) becomes readable. Closes the descriptor.
void ReadLines(int fd, const std::function<void(std::string_view)>& onLine,
               const std::function<void(std::string_view)>& onBytes = nullptr, int stopFd = -1);

// RunCaptured with options and a time limit (zero: none). When the limit passes, the child's process
// group (or the child alone) is killed and `timedOut` is set.
CapturedRun RunCapturedWith(const std::string& program, const std::vector<std::string>& args,
                            const SpawnOptions& options, std::chrono::milliseconds limit = {});

// The arguments the process was started with, from /proc; empty when it does not exist or cannot be read.
std::vector<std::string> ProcessCommandLine(pid_t pid);

// True when a process with the id exists (it may belong to another user).
bool ProcessExists(pid_t pid);

// Ends a process: its whole group when it leads one, else the process alone. TERM first, KILL when it
// is still there after the grace period.
void EndProcessTree(pid_t pid, std::chrono::milliseconds grace);

// Looks a program name up in $PATH the way the system does; a name with a slash is taken as it is.
Result<std::string> LookPath(const std::string& program);

}  // namespace penvara::platform
