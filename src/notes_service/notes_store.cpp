#include "notes_service/notes_store.hpp"

namespace penvara::notes {
namespace {

// Ids come from AUTOINCREMENT so that a deleted note's id is never given to a new one: the page keeps
// the drafts of deleted notes under their ids, and a reused id would open a new note with an old draft.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY,
    username TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
    token_digest TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS picture_codes (
    token TEXT PRIMARY KEY,
    code TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS notes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    parent_id INTEGER,
    type TEXT NOT NULL CHECK (type IN ('note', 'folder')),
    title TEXT NOT NULL,
    content TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS notes_by_user ON notes(user_id, parent_id);
)";

Refusal NotFound() { return {404, kNoteNotFound}; }

}  // namespace

Result<std::unique_ptr<NotesStore>> NotesStore::Open(const std::string& path) {
    auto db = Database::Open(path);
    if (!db.ok()) return Result<std::unique_ptr<NotesStore>>::failure(db.error);
    try {
        db.value->Exec(kSchema);
    } catch (const DatabaseError& e) {
        return Result<std::unique_ptr<NotesStore>>::failure("open database " + path + ": " + e.what());
    }
    return std::unique_ptr<NotesStore>(new NotesStore(std::move(db.value)));
}

Error NotesStore::AddUser(std::string_view username, std::string_view passwordHash) {
    std::lock_guard lock(mu_);
    Transaction tx(*db_);
    auto exists = db_->Prepare("SELECT 1 FROM users WHERE username = ?");
    if (exists.Bind(1, username).Step()) return "user already exists: " + std::string(username);
    db_->Prepare("INSERT INTO users (username, password_hash) VALUES (?, ?)").Bind(1, username).Bind(2, passwordHash).Step();
    tx.Commit();
    return {};
}

std::optional<Account> NotesStore::FindUser(std::string_view username) {
    std::lock_guard lock(mu_);
    auto q = db_->Prepare("SELECT id, username, password_hash FROM users WHERE username = ?");
    if (!q.Bind(1, username).Step()) return std::nullopt;
    return Account{q.Int(0), q.Text(1), q.Text(2)};
}

void NotesStore::PutPictureCode(std::string_view token, std::string_view code, std::int64_t expiresAt) {
    std::lock_guard lock(mu_);
    Transaction tx(*db_);
    // Codes nobody answered go when new ones are made, so the table holds only a few minutes' worth.
    db_->Prepare("DELETE FROM picture_codes WHERE expires_at <= ?").Bind(1, expiresAt - 3600).Step();
    db_->Prepare("INSERT INTO picture_codes (token, code, expires_at) VALUES (?, ?, ?)")
        .Bind(1, token).Bind(2, code).Bind(3, expiresAt).Step();
    tx.Commit();
}

std::optional<std::string> NotesStore::TakePictureCode(std::string_view token, std::int64_t now) {
    std::lock_guard lock(mu_);
    Transaction tx(*db_);
    auto q = db_->Prepare("SELECT code, expires_at FROM picture_codes WHERE token = ?");
    if (!q.Bind(1, token).Step()) return std::nullopt;
    std::string code = q.Text(0);
    const bool fresh = now < q.Int(1);
    db_->Prepare("DELETE FROM picture_codes WHERE token = ?").Bind(1, token).Step();
    tx.Commit();
    if (!fresh) return std::nullopt;
    return code;
}

void NotesStore::PutSession(std::string_view digest, std::int64_t userId, std::int64_t expiresAt) {
    std::lock_guard lock(mu_);
    Transaction tx(*db_);
    db_->Prepare("DELETE FROM sessions WHERE expires_at <= strftime('%s', 'now')").Step();
    db_->Prepare("INSERT INTO sessions (token_digest, user_id, expires_at) VALUES (?, ?, ?)")
        .Bind(1, digest).Bind(2, userId).Bind(3, expiresAt).Step();
    tx.Commit();
}

std::optional<Account> NotesStore::SessionUser(std::string_view digest, std::int64_t now) {
    std::lock_guard lock(mu_);
    auto q = db_->Prepare(
        "SELECT users.id, users.username FROM sessions JOIN users ON users.id = sessions.user_id "
        "WHERE sessions.token_digest = ? AND sessions.expires_at > ?");
    if (!q.Bind(1, digest).Bind(2, now).Step()) return std::nullopt;
    return Account{q.Int(0), q.Text(1), {}};
}

void NotesStore::EndSession(std::string_view digest) {
    std::lock_guard lock(mu_);
    db_->Prepare("DELETE FROM sessions WHERE token_digest = ?").Bind(1, digest).Step();
}

std::vector<NoteEntry> NotesStore::List(std::int64_t userId) {
    std::lock_guard lock(mu_);
    auto q = db_->Prepare(
        "SELECT id, parent_id, type, title, created_at, updated_at FROM notes WHERE user_id = ? ORDER BY id");
    q.Bind(1, userId);
    std::vector<NoteEntry> entries;
    while (q.Step()) entries.push_back({q.Int(0), q.OptionalInt(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5)});
    return entries;
}

std::optional<std::string> NotesStore::TypeOf(std::int64_t userId, std::int64_t id) {
    auto q = db_->Prepare("SELECT type FROM notes WHERE id = ? AND user_id = ?");
    if (!q.Bind(1, id).Bind(2, userId).Step()) return std::nullopt;
    return q.Text(0);
}

Refusal NotesStore::CheckParent(std::int64_t userId, std::optional<std::int64_t> parentId) {
    if (!parentId) return {};
    auto type = TypeOf(userId, *parentId);
    if (!type) return {404, kParentNotFound};
    if (*type != "folder") return {400, kParentNotFolder};
    return {};
}

Outcome<std::int64_t> NotesStore::Create(std::int64_t userId, std::string_view title, std::string_view type,
                                         std::optional<std::int64_t> parentId, std::string_view nowIso) {
    std::lock_guard lock(mu_);
    Transaction tx(*db_);
    if (Refusal r = CheckParent(userId, parentId); !r.ok()) return {0, r};
    db_->Prepare(
           "INSERT INTO notes (user_id, parent_id, type, title, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)")
        .Bind(1, userId).Bind(2, parentId).Bind(3, type).Bind(4, title).Bind(5, nowIso).Bind(6, nowIso).Step();
    const std::int64_t id = db_->LastInsertId();
    tx.Commit();
    return {id, {}};
}

Outcome<std::string> NotesStore::Content(std::int64_t userId, std::int64_t id) {
    std::lock_guard lock(mu_);
    auto q = db_->Prepare("SELECT content FROM notes WHERE id = ? AND user_id = ?");
    if (!q.Bind(1, id).Bind(2, userId).Step()) return {{}, NotFound()};
    return {q.Text(0), {}};
}

Refusal NotesStore::Save(std::int64_t userId, std::int64_t id, std::string_view title, std::string_view content,
                         std::string_view nowIso) {
    std::lock_guard lock(mu_);
    Transaction tx(*db_);
    auto type = TypeOf(userId, id);
    if (!type) return NotFound();
    if (*type == "folder") return {400, kFolderHasNoContent};
    db_->Prepare("UPDATE notes SET title = ?, content = ?, updated_at = ? WHERE id = ?")
        .Bind(1, title).Bind(2, content).Bind(3, nowIso).Bind(4, id).Step();
    tx.Commit();
    return {};
}

Refusal NotesStore::Rename(std::int64_t userId, std::int64_t id, std::string_view title, std::string_view nowIso) {
    std::lock_guard lock(mu_);
    Transaction tx(*db_);
    db_->Prepare("UPDATE notes SET title = ?, updated_at = ? WHERE id = ? AND user_id = ?")
        .Bind(1, title).Bind(2, nowIso).Bind(3, id).Bind(4, userId).Step();
    if (db_->Changes() == 0) return NotFound();
    tx.Commit();
    return {};
}

Refusal NotesStore::Remove(std::int64_t userId, std::int64_t id) {
    std::lock_guard lock(mu_);
    Transaction tx(*db_);
    auto q = db_->Prepare("SELECT parent_id FROM notes WHERE id = ? AND user_id = ?");
    if (!q.Bind(1, id).Bind(2, userId).Step()) return NotFound();
    // A folder's entries are kept: they move up to the folder's own parent.
    db_->Prepare("UPDATE notes SET parent_id = ? WHERE parent_id = ? AND user_id = ?")
        .Bind(1, q.OptionalInt(0)).Bind(2, id).Bind(3, userId).Step();
    db_->Prepare("DELETE FROM notes WHERE id = ?").Bind(1, id).Step();
    tx.Commit();
    return {};
}

Refusal NotesStore::Move(std::int64_t userId, std::int64_t id, std::optional<std::int64_t> parentId) {
    std::lock_guard lock(mu_);
    Transaction tx(*db_);
    if (!TypeOf(userId, id)) return NotFound();
    if (Refusal r = CheckParent(userId, parentId); !r.ok()) return r;
    // Walking up from the new parent must not meet the entry itself. Only folders hold entries, so a
    // note never meets itself; the bound stops the walk on a loop that should not be there.
    std::optional<std::int64_t> at = parentId;
    for (int steps = 0; at && steps < 100000; ++steps) {
        if (*at == id) return {400, kFolderIntoItself};
        auto q = db_->Prepare("SELECT parent_id FROM notes WHERE id = ? AND user_id = ?");
        at = q.Bind(1, *at).Bind(2, userId).Step() ? q.OptionalInt(0) : std::nullopt;
    }
    db_->Prepare("UPDATE notes SET parent_id = ? WHERE id = ?").Bind(1, parentId).Bind(2, id).Step();
    tx.Commit();
    return {};
}

}  // namespace penvara::notes
