/*
 * Runs a notes service for tests, either on a thread of the test process or as a spawned program,
 * and talks to it over HTTP under "/cfapi". Set-up and picture codes go straight to the database
 * by SQL, while everything a client does goes through requests built from its public fields. A
 * login stores the session cookie and secret in those fields, so it has to come before calls that
 * need a session. Set-up problems are thrown as exceptions, whereas HTTP replies are mostly handed
 * back for the test to judge.
 */
#include "notes_fixture.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "notes_service/add_user.hpp"
#include "notes_service/postgres_connection.hpp"
#include "notes_service/sqlite_connection.hpp"
#include "notes_service/web_access.hpp"

extern char** environ;

namespace penvara::testing {

using nlohmann::json;

namespace {

// The form of the address alone picks the backend. A failed open becomes an exception, so callers
// can use the pointer without checking it.
std::unique_ptr<notes::Connection> Connect(const std::string& database) {
    auto c = notes::IsPostgresAddress(database) ? notes::OpenPostgres(database) : notes::OpenSqlite(database);
    if (!c.Ok()) throw std::runtime_error(c.error.text);
    return std::move(c.value);
}

}  // namespace

// No row and an empty first value both give an empty string. The connection is a temporary that
// closes at the end of the first statement, before the rows are read.
std::string QueryText(const std::string& database, const std::string& sql) {
    notes::Rows rows = Connect(database)->Run(sql);
    return rows.empty() ? std::string() : rows[0].Text(0);
}

void ExecSql(const std::string& database, const std::string& sql) { Connect(database)->Exec(sql); }

std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
    return info.param == Store::Sqlite ? "Sqlite" : "Postgres";
}

std::string NewDatabase(Store store, const TempDir& dir) {
    return store == Store::Sqlite ? dir / "notes.sqlite3" : NewPostgresDatabase();
}

// The token is pasted into the SQL text, so the hex check is also what keeps quotes out of the
// statement. A token with no matching row gives an empty code.
std::string PictureCodeFor(const std::string& database, const std::string& token) {
    // Tokens are hex; anything else would not be a token the service made.
    if (token.find_first_not_of("0123456789abcdef") != std::string::npos) return {};
    return QueryText(database, "SELECT code FROM picture_codes WHERE token = '" + token + "'");
}

// The shift applies to every row and adds up: two calls move the times on by 120000.
void PostponeLoginFailures(const std::string& database) {
    ExecSql(database, "UPDATE login_failures SET last_at = last_at + 60000");
}

// Each request gets a new client, so a change to the public fields takes effect on the next call.
// The timeouts are in seconds, and running into one gives an empty result, not an exception.
std::unique_ptr<httplib::Client> NotesClient::Connect() {
    auto client = std::make_unique<httplib::Client>(base_);
    if (!caCertPath.empty()) {
        client->set_ca_cert_path(caCertPath.c_str());
        client->enable_server_certificate_verification(true);
    }
    if (!sourceAddress.empty()) client->set_interface(sourceAddress);
    client->set_connection_timeout(5);
    client->set_read_timeout(30);
    return client;
}

// Headers is a multimap, so `extra` adds to the fields above and does not replace them: with
// `cookie` set and a "Cookie" in `extra`, both are sent.
httplib::Headers NotesClient::Headers() const {
    httplib::Headers h;
    if (!cookie.empty()) h.emplace("Cookie", cookie);
    if (!secret.empty()) h.emplace(notes::kSecretHeader, secret);
    if (!origin.empty()) h.emplace("Origin", origin);
    h.insert(extra.begin(), extra.end());
    return h;
}

httplib::Result NotesClient::Get(const std::string& path) { return Connect()->Get("/cfapi" + path, Headers()); }

httplib::Result NotesClient::Send(const std::string& method, const std::string& path, const json& body) {
    // A null body has to be turned into empty text here, since dump() would send the four
    // characters "null".
    const std::string text = body.is_null() ? std::string() : body.dump();
    auto client = Connect();
    const std::string full = "/cfapi" + path;
    const char* type = "application/json";
    if (method == "POST") return client->Post(full, Headers(), text, type);
    if (method == "PUT") return client->Put(full, Headers(), text, type);
    // The body argument is ignored for DELETE; only the JSON content type goes along.
    if (method == "DELETE") return client->Delete(full, Headers(), std::string(), type);
    throw std::invalid_argument(method);
}

std::pair<std::string, std::string> NotesClient::Picture() {
    auto res = Get("/captcha");
    if (!res || res->status != 200) throw std::runtime_error("no picture code");
    const std::string token = json::parse(res->body).at("token");
    return {token, PictureCodeFor(database_, token)};
}

// Cookie and secret change only on status 200, so after a refused login the client still holds its
// earlier session values.
httplib::Result NotesClient::Login(const std::string& user, const std::string& password) {
    auto [token, code] = Picture();
    auto res = Send("POST", "/login",
                    {{"username", user}, {"password", password}, {"captcha_token", token}, {"captcha_code", code}});
    if (res && res->status == 200) {
        const std::string set = res->get_header_value("Set-Cookie");
        // Keeps only the pair before the attributes: "a=b; Path=/" becomes "a=b". Without a
        // semicolon, find gives npos and the whole value is kept.
        cookie = set.substr(0, set.find(';'));
        secret = json::parse(res->body).value("secret", "");
    }
    return res;
}

// Takes two requests. If reading the revision fails, that reply is returned and nothing is sent to
// "/save"; a save by another client in between leaves `base_revision` behind the current one.
httplib::Result NotesClient::Save(std::int64_t id, const std::string& title, const std::string& content) {
    const std::string path = "/notes/" + std::to_string(id);
    auto current = Get(path + "/content");
    if (!current || current->status != 200) return current;
    const auto revision = json::parse(current->body).at("revision").get<std::int64_t>();
    return Send("PUT", path + "/save", {{"title", title}, {"content", content}, {"base_revision", revision}});
}

std::int64_t NotesClient::Create(const std::string& title, const std::string& type, json parent) {
    auto res = Send("POST", "/notes", {{"title", title}, {"type", type}, {"parent_id", parent}});
    if (!res || res->status != 201) throw std::runtime_error("create failed: " + (res ? res->body : "no reply"));
    return json::parse(res->body).at("id").get<std::int64_t>();
}

json NotesClient::List() {
    auto res = Get("/notes");
    if (!res || res->status != 200) throw std::runtime_error("list failed");
    return json::parse(res->body);
}

// `dir_` is declared before `database_`, so the directory exists when the SQLite path is made. The
// port and database in the caller's options are overwritten; the other options pass through.
NotesServiceFixture::NotesServiceFixture(notes::ServerOptions options, Store store)
    : database_(NewDatabase(store, dir_)) {
    for (const char* user : {"alice", "bob"}) {
        if (Error e = notes::AddUser(database_, user, std::string(user) + "-pw")) throw std::runtime_error(e.text);
    }
    // Port 0 lets the system choose a free port, which Base() then asks the server for.
    options.port = 0;
    options.database = database_;
    auto started = notes::NotesServer::Start(options);
    if (!started.Ok()) throw std::runtime_error(started.error.text);
    server_ = std::move(started.value);
    // The thread uses `this`, so the object must stay where it is. Waiting for Running() keeps a
    // test from sending requests, or the destructor from calling Stop(), before the loop is up.
    thread_ = std::thread([this] { server_->Run(); });
    while (!server_->Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Stop() must come first, as join() waits for Run() to return. The members then go in reverse
// order, the server before its directory.
NotesServiceFixture::~NotesServiceFixture() {
    server_->Stop();
    thread_.join();
}

NotesClient NotesServiceFixture::LoggedIn(const std::string& user) {
    NotesClient client = Client();
    auto res = client.Login(user, user + "-pw");
    if (!res || res->status != 200) throw std::runtime_error("login failed");
    return client;
}

namespace {

// The pointers refer into the strings of `all`, so it is filled completely first and must outlive
// the spawn unchanged. Program "p" with "a" and "b" gives p, a, b, null.
std::vector<char*> Argv(const std::string& program, std::vector<std::string>& all,
                        const std::vector<std::string>& args) {
    all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

Finished RunWithInput(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    // Only the standard streams stay open in the child: a server it leaves running must not hold the
    // pipe, or reading to its end would wait for the server.
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> all;
    auto argv = Argv(program, all, args);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends. While it held out[1] itself, the read loop below would
    // never see the end of the output.
    close(in[0]);
    close(out[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) ADD_FAILURE() << "short write";
    // Closing the write end is what gives the child end-of-file on its input.
    close(in[1]);
    Finished f;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) f.output.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and is reported as -1.
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

NotesProcess::NotesProcess(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> all;
    auto argv = Argv(program, all, args);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed, a child that exits without printing a line ends the read loop below
    // instead of leaving it waiting.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + program);
    }
    // "penvara-notes is serving at SCHEME://HOST:PORT/cfapi"
    std::string line;
    // Reading byte by byte stops exactly at the newline, without waiting for more output from a
    // program that keeps running.
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const size_t at = line.find("://");
    if (at == std::string::npos) throw std::runtime_error("the service did not start: " + line);
    const size_t start = line.rfind(' ', at) + 1;
    base_ = line.substr(start, line.rfind("/cfapi") - start);
}

NotesProcess::~NotesProcess() { Kill(); }

// Resetting `pid_` makes a second call, such as the destructor's, do nothing. The guard matters
// because kill() with -1 or 0 addresses whole groups of processes; waitpid reaps the child so that
// no zombie remains.
void NotesProcess::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace penvara::testing
