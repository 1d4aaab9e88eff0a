#pragma once
// A notes service on loopback over a fresh database, and a client that logs in the way the page does.
// The picture code is read from the database (the table picture_codes, by the token the service gave):
// the tests' way in, which leaves the service itself unchanged. Each service runs on SQLite or on
// PostgreSQL (a new database on the run's server).
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "notes_service/notes_server.hpp"
#include "postgres_server.hpp"
#include "support/temp_home.hpp"

namespace penvara::testing {

// Straight SQL on the service's database (a SQLite path or a PostgreSQL address), as an operator's
// shell would do it; the first value of the first row.
std::string QueryText(const std::string& database, const std::string& sql);
void ExecSql(const std::string& database, const std::string& sql);
// The code of a picture the service handed out, from the database.
std::string PictureCodeFor(const std::string& database, const std::string& token);
// Moves the time of every failed login a minute on, so that the attempts a test makes next fall inside
// the waits however slowly the machine runs (the first wait is a second long).
void PostponeLoginFailures(const std::string& database);

// One user's conversation with the service: its own session cookie.
class NotesClient {
public:
    NotesClient(std::string base, std::string database) : base_(std::move(base)), database_(std::move(database)) {}

    httplib::Result Get(const std::string& path);
    httplib::Result Send(const std::string& method, const std::string& path, const nlohmann::json& body);
    // A fresh picture: its token and its code (read from the database).
    std::pair<std::string, std::string> Picture();
    // Logs in with a fresh, correct picture code; the reply of "/login".
    httplib::Result Login(const std::string& user, const std::string& password);
    // Saves a note's text on top of the revision it holds now; the reply of "/save".
    httplib::Result Save(std::int64_t id, const std::string& title, const std::string& content);
    // Creates an entry and returns its id.
    std::int64_t Create(const std::string& title, const std::string& type = "note", nlohmann::json parent = nullptr);
    nlohmann::json List();

    std::string cookie;         // "name=value" of the session, once logged in
    std::string secret;         // the session's secret from the login's reply, sent in its header
    std::string origin;         // sent as Origin when not empty
    std::string caCertPath;     // trusted for https
    std::string sourceAddress;  // the local address to connect from, when not the default
    httplib::Headers extra;     // sent with every request as well

private:
    std::unique_ptr<httplib::Client> Connect();
    httplib::Headers Headers() const;
    std::string base_;
    std::string database_;
};

enum class Store { Sqlite, Postgres };
std::string StoreName(const ::testing::TestParamInfo<Store>& info);
// A new, empty database of the kind: a file in `dir`, or a database on the run's PostgreSQL server.
std::string NewDatabase(Store store, const TempDir& dir);
// Skips the test, saying why, when the store cannot run here.
#define SKIP_WITHOUT(store)                                                                                     \
    if (std::string missing = (store) == Store::Postgres ? PostgresMissing() : std::string(); !missing.empty()) \
    GTEST_SKIP() << missing

// The service in this process on a free port, with the users "alice" and "bob" (passwords "alice-pw",
// "bob-pw").
class NotesServiceFixture {
public:
    explicit NotesServiceFixture(notes::ServerOptions options = {}, Store store = Store::Sqlite);
    ~NotesServiceFixture();

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(server_->Port()); }
    const std::string& Database() const { return database_; }
    NotesClient Client() const { return NotesClient(Base(), database_); }
    NotesClient LoggedIn(const std::string& user);

private:
    TempDir dir_;
    std::string database_;
    std::unique_ptr<notes::NotesServer> server_;
    std::thread thread_;
};

// Runs a program to its end with `input` on its standard input; its exit status and what it wrote to
// standard output and standard error.
struct Finished {
    int status = -1;
    std::string output;
};
Finished RunWithInput(const std::string& program, const std::vector<std::string>& args, const std::string& input);

// The real program, started with the given arguments; it is killed (SIGKILL) when dropped, unless it
// has ended. The address comes from its first line of output.
class NotesProcess {
public:
    NotesProcess(const std::string& program, const std::vector<std::string>& args);
    ~NotesProcess();
    const std::string& Base() const { return base_; }
    void Kill();

private:
    pid_t pid_ = -1;
    std::string base_;
};

}  // namespace penvara::testing
