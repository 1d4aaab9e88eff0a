#include "notes_service/sqlite_connection.hpp"

#include <sqlite3.h>

#include <unordered_map>

namespace penvara::notes {
namespace {

// How long a write waits for another connection (an operator's sqlite3 shell, a backup) to let go.
constexpr int kBusyTimeoutMs = 5000;

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection() override {
        // Statements go first: sqlite3_close_v2 keeps the database open for as long as one of them
        // is left.
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close_v2(db_);
    }

    Engine EngineKind() const override { return Engine::Sqlite; }
    const char* ForUpdate() const override { return ""; }
    // Takes the write lock at the start, so a transaction that reads and then writes cannot fail
    // halfway on upgrading its lock. This is also why ForUpdate has nothing to add.
    void Begin() override { Exec("BEGIN IMMEDIATE"); }

    void Exec(std::string_view script) override {
        std::string text(script);
        if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail("exec");
    }

protected:
    Rows RunPrepared(std::string_view sql, std::span<const Param> params) override {
        sqlite3_stmt* stmt = Prepared(sql);
        // Reset on every way out, so the statement holds no lock or snapshot between uses.
        struct Reset {
            sqlite3_stmt* s;
            ~Reset() {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{stmt};
        // SQLite numbers its parameters from 1, so params[0] goes to index 1.
        for (std::size_t i = 0; i < params.size(); ++i) Bind(stmt, static_cast<int>(i + 1), params[i]);
        Rows rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) return rows;
            // Fail reads the error message before unwinding runs the reset above.
            if (rc != SQLITE_ROW) Fail("step");
            std::vector<std::optional<std::string>> cells;
            for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) {
                // The text must be fetched before sqlite3_column_bytes: fetching may convert the
                // value, and the length has to be that of the converted text. An integer 42 comes
                // out as "42" with length 2.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                if (text) cells.emplace_back(std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
                else cells.emplace_back(std::nullopt);
            }
            rows.emplace_back(std::move(cells));
        }
    }

private:
    [[noreturn]] void Fail(const std::string& what) const { throw DatabaseError(what + ": " + sqlite3_errmsg(db_)); }

    sqlite3_stmt* Prepared(std::string_view sql) {
        auto it = statements_.find(std::string(sql));
        if (it != statements_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        // The length is passed because a string_view need not end in a zero. The persistent flag
        // tells SQLite that the statement will be kept for long.
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                               nullptr) != SQLITE_OK)
            Fail("prepare");
        statements_.emplace(std::string(sql), stmt);
        return stmt;
    }

    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's view need not outlive the call.
    void Bind(sqlite3_stmt* stmt, int index, const Param& p) {
        int rc = SQLITE_OK;
        if (const auto* n = std::get_if<std::int64_t>(&p)) rc = sqlite3_bind_int64(stmt, index, *n);
        else if (const auto* t = std::get_if<std::string_view>(&p))
            rc = sqlite3_bind_text64(stmt, index, t->data(), t->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else rc = sqlite3_bind_null(stmt, index);
        if (rc != SQLITE_OK) Fail("bind");
    }

    sqlite3* db_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

Result<std::unique_ptr<Connection>> OpenSqlite(const std::string& path) {
    using R = Result<std::unique_ptr<Connection>>;
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owns the handle even when opening failed, since SQLite still wants it closed. The error
    // below comes from the code alone, as the handle may be null.
    auto c = std::make_unique<SqliteConnection>(raw);
    if (rc != SQLITE_OK) return R::Failure("open database " + path + ": " + sqlite3_errstr(rc));
    try {
        sqlite3_busy_timeout(raw, kBusyTimeoutMs);
        c->Exec("PRAGMA journal_mode=WAL");
        // In WAL mode NORMAL can lose the last commits on a power cut, not on a crash of the process;
        // FULL keeps every reply "saved" true after a power cut as well.
        c->Exec("PRAGMA synchronous=FULL");
        // SQLite keeps this setting per connection and not in the file, so each open must repeat
        // it.
        c->Exec("PRAGMA foreign_keys=ON");
    } catch (const DatabaseError& e) {
        return R::Failure("open database " + path + ": " + e.what());
    }
    return std::unique_ptr<Connection>(std::move(c));
}

}  // namespace penvara::notes
