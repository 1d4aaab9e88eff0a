#include "postgres_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "notes_fixture.hpp"
#include "notes_service/postgres_connection.hpp"

namespace penvara::testing {
namespace {

namespace fs = std::filesystem;

// Debian keeps the server's programs under /usr/lib/postgresql/VERSION/bin; the newest is taken.
std::string ServerPrograms() {
    std::string best;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const fs::path bin = entry.path() / "bin";
        if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") && bin.string() > best) best = bin.string();
    }
    return best;
}

int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no free port");
    close(s);
    return ntohs(a.sin_port);
}

// The server refuses to run as root; there it runs as nobody, in a folder nobody owns.
Finished RunAsServer(const std::string& program, std::vector<std::string> args) {
    if (geteuid() != 0) return RunWithInput(program, args, "");
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    return RunWithInput("/usr/bin/setpriv", args, "");
}

void Check(const Finished& f, const std::string& what) {
    if (f.status != 0) throw std::runtime_error(what + " failed: " + f.output);
}

// The server of a test program run by hand, stopped when the program ends.
struct OwnServer {
    OwnServer() : folder(fs::temp_directory_path() / ("penvara-pg-" + std::to_string(getpid()))) {
        address = StartPostgres(folder);
    }
    ~OwnServer() { StopPostgres(folder); }
    std::string folder;
    std::string address;
};

std::string RunAddress() {
    if (const char* file = getenv("PENVARA_TEST_POSTGRES"); file && *file) {
        std::ifstream in(file);
        std::string address;
        if (std::getline(in, address) && !address.empty()) return address;
    }
    static OwnServer own;
    return own.address;
}

}  // namespace

std::string PostgresMissing() {
    if (ServerPrograms().empty()) return "PostgreSQL's server programs are not installed (Debian package postgresql)";
    return {};
}

std::string StartPostgres(const std::string& folder) {
    const std::string bin = ServerPrograms();
    if (bin.empty()) throw std::runtime_error(PostgresMissing());
    fs::create_directories(folder);
    if (geteuid() == 0 && chown(folder.c_str(), 65534, 65534) != 0) throw std::runtime_error("chown " + folder);
    const std::string data = folder + "/data";
    Check(RunAsServer(bin + "/initdb", {"-D", data, "-U", "penvara", "-A", "trust", "--no-sync", "-E", "UTF8"}),
          "initdb");
    const int port = FreePort();
    // Durability is the engine's business, not these tests': no syncs, so the run stays quick.
    const std::string settings = "-p " + std::to_string(port) + " -c listen_addresses=127.0.0.1 -c fsync=off" +
                                 " -c unix_socket_directories=" + folder + " -c max_connections=200";
    Check(RunAsServer(bin + "/pg_ctl", {"-D", data, "-l", folder + "/log", "-w", "-o", settings, "start"}),
          "pg_ctl start");
    return "host=127.0.0.1 port=" + std::to_string(port) + " user=penvara";
}

void StopPostgres(const std::string& folder) {
    const std::string bin = ServerPrograms();
    if (!bin.empty() && fs::exists(folder + "/data"))
        RunAsServer(bin + "/pg_ctl", {"-D", folder + "/data", "-m", "immediate", "-w", "stop"});
    std::error_code ec;
    fs::remove_all(folder, ec);
}

std::string NewPostgresDatabase() {
    static std::atomic<int> count{0};
    const std::string server = RunAddress();
    const std::string name = "notes_" + std::to_string(getpid()) + "_" + std::to_string(++count);
    auto admin = notes::OpenPostgres(server + " dbname=postgres");
    if (!admin.Ok()) throw std::runtime_error(admin.error.text);
    admin.value->Exec("CREATE DATABASE " + name);
    return server + " dbname=" + name;
}

}  // namespace penvara::testing
