/*
 * Reads numbers from text cells, lends pooled connections to threads and ends transactions. A
 * Lease's destructor returns its connection through Give, which wakes one waiter in Take, so a
 * Transaction must end before the Lease it runs on.
 */
#include "notes_service/database.hpp"

#include <charconv>

namespace penvara::notes {

std::int64_t Row::Int(std::size_t column) const {
    // A NULL cell throws std::bad_optional_access here, not DatabaseError; OptionalInt tests for
    // NULL first.
    const std::string& text = cells_.at(column).value();
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12x" parses as 12 but stops early, so the end check rejects it.
    if (ec != std::errc() || end != text.data() + text.size()) throw DatabaseError("not a whole number: " + text);
    return value;
}

std::optional<std::int64_t> Row::OptionalInt(std::size_t column) const {
    if (!cells_.at(column)) return std::nullopt;
    return Int(column);
}

ConnectionPool::Lease ConnectionPool::Take() {
    std::unique_lock lock(mu_);
    freed_.wait(lock, [this] { return !free_.empty(); });
    auto c = std::move(free_.back());
    free_.pop_back();
    return Lease(*this, std::move(c));
}

void ConnectionPool::Give(std::unique_ptr<Connection> c) {
    {
        std::lock_guard lock(mu_);
        free_.push_back(std::move(c));
    }
    freed_.notify_one();
}

Transaction::~Transaction() {
    if (done_) return;
    try {
        c_.Exec("ROLLBACK");
    } catch (const DatabaseError&) {
        // Already rolled back by the engine after the failure that brought us here, or the connection is gone.
    }
}

void Transaction::Commit() {
    c_.Exec("COMMIT");
    // Set only after COMMIT returns: if it throws, the destructor still rolls back.
    done_ = true;
}

}  // namespace penvara::notes
