#pragma once
// What the store needs of a database engine: one connection that runs a statement with parameters
// (prepared once per connection and kept), a pool of such connections, and transactions that roll back
// unless committed. A failure of the database itself is not a refusal the client can act on, so it is
// thrown (DatabaseError) and answered as a server error.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace penvara::notes {

struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A parameter: NULL, a whole number or a text.
using Param = std::variant<std::nullptr_t, std::int64_t, std::string_view>;
inline Param Nullable(std::optional<std::int64_t> value) { return value ? Param(*value) : Param(nullptr); }

// One row of a result, every value in its text form (NULL as nothing).
class Row {
public:
    explicit Row(std::vector<std::optional<std::string>> cells) : cells_(std::move(cells)) {}
    std::int64_t Int(std::size_t column) const;
    std::string Text(std::size_t column) const { return cells_.at(column).value_or(std::string()); }
    std::optional<std::int64_t> OptionalInt(std::size_t column) const;

private:
    std::vector<std::optional<std::string>> cells_;
};
using Rows = std::vector<Row>;

enum class Engine { Sqlite, Postgres };

class Connection {
public:
    virtual ~Connection() = default;
    virtual Engine EngineKind() const = 0;
    // One statement with `?` for each parameter; all its rows.
    Rows Run(std::string_view sql, std::initializer_list<Param> params = {}) {
        return RunPrepared(sql, std::span<const Param>(params.begin(), params.size()));
    }
    // Text without parameters, run as it is: schema changes and transaction control.
    virtual void Exec(std::string_view script) = 0;
    // Starts a transaction; SQLite takes its write lock at once, so a change reads what it will change
    // under that lock. PostgreSQL locks rows as the statements ask (ForUpdate).
    virtual void Begin() = 0;
    // What a SELECT adds to lock the rows it reads until the transaction ends.
    virtual const char* ForUpdate() const = 0;

protected:
    virtual Rows RunPrepared(std::string_view sql, std::span<const Param> params) = 0;
};

// Connections handed to one caller at a time; a caller waits while all are taken.
class ConnectionPool {
public:
    explicit ConnectionPool(std::vector<std::unique_ptr<Connection>> connections) : free_(std::move(connections)) {}

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> c) : pool_(pool), c_(std::move(c)) {}
        ~Lease() { pool_.Give(std::move(c_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection& operator*() const { return *c_; }
        Connection* operator->() const { return c_.get(); }

    private:
        ConnectionPool& pool_;
        std::unique_ptr<Connection> c_;
    };
    Lease Take();

private:
    void Give(std::unique_ptr<Connection> c);
    std::mutex mu_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Connection>> free_;
};

class Transaction {
public:
    explicit Transaction(Connection& c) : c_(c) { c_.Begin(); }
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Connection& c_;
    bool done_ = false;
};

}  // namespace penvara::notes
