/*
 * Runs SQL over one libpq connection and turns a failed reply into a DatabaseError. Exec and
 * RunPrepared both go through Reconnect first and hand the server's reply to Check. RunPrepared
 * also keeps a cache of server-side prepared statements, keyed by the SQL as the caller wrote it
 * and valid only for the current session. OpenPostgres reports a failed connect as a Result
 * instead of throwing.
 */
#include "notes_service/postgres_connection.hpp"

#include <libpq-fe.h>

#include <regex>
#include <unordered_map>

namespace penvara::notes {
namespace {

std::string ErrorText(PGconn* c) {
    std::string text = PQerrorMessage(c);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The statements are written with `?`; PostgreSQL numbers its parameters. No statement of ours has a
// `?` inside a literal.
std::string Numbered(std::string_view sql) {
    // "a = ? AND b = ?" becomes "a = $1 AND b = $2", so parameters must be passed in the order of
    // their marks.
    std::string out;
    int n = 0;
    for (char ch : sql) {
        if (ch == '?') out += "$" + std::to_string(++n);
        else out += ch;
    }
    return out;
}

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Reply = std::unique_ptr<PGresult, ResultFree>;

class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(PGconn* c) : c_(c) {}
    ~PostgresConnection() override { PQfinish(c_); }

    Engine EngineKind() const override { return Engine::Postgres; }
    const char* ForUpdate() const override { return " FOR UPDATE"; }
    void Begin() override { Exec("BEGIN"); }

    void Exec(std::string_view script) override {
        Reconnect();
        Check(Reply(PQexec(c_, std::string(script).c_str())), "exec");
    }

protected:
    Rows RunPrepared(std::string_view sql, std::span<const Param> params) override {
        Reconnect();
        // Must come after Reconnect, which may empty the map this reference points into.
        const std::string& name = Prepared(sql);
        // Sized up front, because growing the vector could move short strings and leave the
        // pointers in `values` dangling. For the parameters 7, null, "a" the values become "7", a
        // null pointer and "a"; libpq sends a null pointer as SQL NULL.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* n = std::get_if<std::int64_t>(&params[i])) texts[i] = std::to_string(*n);
            else if (const auto* t = std::get_if<std::string_view>(&params[i])) texts[i] = std::string(*t);
            else continue;
            values[i] = texts[i].c_str();
        }
        Reply r(PQexecPrepared(c_, name.c_str(), static_cast<int>(params.size()), values.data(), nullptr, nullptr, 0));
        Check(r, "run");
        Rows rows;
        const int columns = PQnfields(r.get());
        for (int row = 0, n = PQntuples(r.get()); row < n; ++row) {
            std::vector<std::optional<std::string>> cells;
            for (int col = 0; col < columns; ++col) {
                if (PQgetisnull(r.get(), row, col)) cells.emplace_back(std::nullopt);
                else
                    cells.emplace_back(std::string(PQgetvalue(r.get(), row, col),
                                                   static_cast<size_t>(PQgetlength(r.get(), row, col))));
            }
            rows.emplace_back(std::move(cells));
        }
        return rows;
    }

private:
    // A null reply, which libpq gives when out of memory, reads as PGRES_FATAL_ERROR and throws
    // too.
    void Check(const Reply& r, const char* what) const {
        const auto status = PQresultStatus(r.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw DatabaseError(std::string(what) + ": " + ErrorText(c_));
    }

    // A connection the server dropped (a restart, a failover) is opened again before its next use;
    // the statements prepared on the old one are gone with it.
    void Reconnect() {
        // PQstatus tells what libpq last noticed and does not ask the server, so the statement
        // that first meets a dropped connection still fails and the next one reconnects.
        if (PQstatus(c_) == CONNECTION_OK) return;
        PQreset(c_);
        prepared_.clear();
        if (PQstatus(c_) != CONNECTION_OK) throw DatabaseError("connect: " + ErrorText(c_));
    }

    const std::string& Prepared(std::string_view sql) {
        auto it = prepared_.find(std::string(sql));
        if (it != prepared_.end()) return it->second;
        // Names stay unique because the map only grows or is emptied as a whole: with two entries
        // the next is "s3". A failed prepare throws before the insert, so its name is used again.
        std::string name = "s" + std::to_string(prepared_.size() + 1);
        Check(Reply(PQprepare(c_, name.c_str(), Numbered(sql).c_str(), 0, nullptr)), "prepare");
        return prepared_.emplace(std::string(sql), std::move(name)).first->second;
    }

    PGconn* c_;
    std::unordered_map<std::string, std::string> prepared_;
};

void IgnoreNotice(void*, const char*) {}

}  // namespace

bool IsPostgresAddress(std::string_view address) {
    if (address.starts_with("postgresql://") || address.starts_with("postgres://")) return true;
    // "host=db" matches; "notes.db" and "/data/a=b" do not, as only letters and underscores, with
    // spaces around them, may stand before the "=".
    static const std::regex keyValue(R"(^\s*[A-Za-z_]+\s*=)");
    return std::regex_search(std::string(address), keyValue);
}

Result<std::unique_ptr<Connection>> OpenPostgres(const std::string& address) {
    using R = Result<std::unique_ptr<Connection>>;
    PGconn* raw = PQconnectdb(address.c_str());
    // Takes ownership before the status check: a failed connect also leaves a handle that needs
    // PQfinish.
    auto c = std::make_unique<PostgresConnection>(raw);
    // The address may hold a password: the error names the server's complaint, not the address.
    if (!raw || PQstatus(raw) != CONNECTION_OK)
        return R::Failure("connect to PostgreSQL: " + (raw ? ErrorText(raw) : std::string("out of memory")));
    // "relation already exists, skipping" and its kind would otherwise go to standard error.
    PQsetNoticeProcessor(raw, IgnoreNotice, nullptr);
    return std::unique_ptr<Connection>(std::move(c));
}

}  // namespace penvara::notes
