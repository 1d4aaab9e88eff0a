// penvara-notes: the notes service the editor's cloud pane talks to.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <thread>

#include "notes_service/add_user.hpp"
#include "notes_service/command_line.hpp"
#include "notes_service/notes_server.hpp"
#include "platform/paths.hpp"
#include "platform/private_files.hpp"

namespace {

using namespace penvara;
using namespace penvara::notes;

// $XDG_DATA_HOME/penvara/notes.sqlite3, else under ~/.local/share; the folder is made private, even
// when it was there before.
Result<std::string> DefaultDatabase() {
    std::string dataHome;
    if (const char* xdg = getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        dataHome = xdg;
    } else {
        auto home = platform::HomeDir();
        if (!home.Ok()) return Result<std::string>::Failure(home.error);
        dataHome = platform::JoinPath(home.value, ".local/share");
    }
    const std::string folder = platform::JoinPath(dataHome, "penvara");
    if (Error e = platform::MakePrivateFolder(folder)) return Result<std::string>::Failure(e);
    return platform::JoinPath(folder, "notes.sqlite3");
}

// Stops the server on SIGINT or SIGTERM, from a thread of its own rather than inside a signal handler.
std::thread StopOnSignal(NotesServer& server) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return std::thread([set, &server] {
        int sig = 0;
        sigwait(&set, &sig);
        server.Stop();
    });
}

int Serve(const ServerOptions& options) {
    auto server = NotesServer::Start(options);
    if (!server.Ok()) {
        std::cerr << "penvara-notes: " << server.error.text << "\n";
        return 1;
    }
    std::thread stopper = StopOnSignal(*server.value);
    const char* scheme = options.tlsCert.empty() ? "http" : "https";
    std::cout << "penvara-notes is serving at " << scheme << "://" << options.host << ":" << server.value->Port()
              << "/cfapi" << std::endl;
    server.value->Run();
    // A server that ended otherwise leaves the thread waiting: our own TERM wakes it before the server goes.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    auto cl = ParseNotesCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!cl.Ok()) {
        std::cerr << "penvara-notes: " << cl.error.text << "\n" << kNotesUsage;
        return 2;
    }
    NotesCommand& cmd = cl.value;
    if (cmd.kind == NotesCommand::Kind::Help) {
        std::cout << kNotesUsage;
        return 0;
    }
    if (cmd.options.database.empty()) {
        auto db = DefaultDatabase();
        if (!db.Ok()) {
            std::cerr << "penvara-notes: " << db.error.text << "\n";
            return 1;
        }
        cmd.options.database = db.value;
    }
    if (cmd.kind == NotesCommand::Kind::Serve) return Serve(cmd.options);

    auto password = ReadNewPassword(std::cin, isatty(STDIN_FILENO));
    Error e = password.Ok() ? AddUser(cmd.options.database, cmd.username, password.value) : password.error;
    if (e) {
        std::cerr << "penvara-notes: " << e.text << "\n";
        return 1;
    }
    std::cout << "user " << cmd.username << " added\n";
    return 0;
}
