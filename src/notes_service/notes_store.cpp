#include "notes_service/notes_store.hpp"

#include "platform/files.hpp"
#include "platform/private_files.hpp"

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
    updated_at TEXT NOT NULL,
    revision INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS notes_by_user ON notes(user_id, parent_id);
)";

constexpr const char* kSessions = R"(
CREATE TABLE IF NOT EXISTS sessions (
    token_digest TEXT PRIMARY KEY,
    secret_digest TEXT NOT NULL,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL
);
)";

bool HasColumn(Database& db, const char* table, std::string_view column) {
    auto q = db.Prepare("SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    return q.Bind(1, std::string_view(table)).Bind(2, column).Step();
}

// Databases from before sessions had secrets lose their sessions (everyone logs in once more), and
// their notes start at revision 1.
void Upgrade(Database& db) {
    if (!HasColumn(db, "sessions", "secret_digest")) db.Exec("DROP TABLE IF EXISTS sessions");
    db.Exec(kSessions);
    if (!HasColumn(db, "notes", "revision"))
        db.Exec("ALTER TABLE notes ADD COLUMN revision INTEGER NOT NULL DEFAULT 1");
}

Refusal NotFound() { return {404, kNoteNotFound}; }

}  // namespace

Result<std::unique_ptr<NotesStore>> NotesStore::Open(const std::string& path, Quota quota) {
    using R = Result<std::unique_ptr<NotesStore>>;
    // The journal files SQLite makes beside the database take its mode.
    if (Error e = platform::MakePrivateDatabaseFile(path)) return R::failure(e);
    auto db = Database::Open(path);
    if (!db.ok()) return R::failure(db.error);
    try {
        db.value->Exec(kSchema);
        Upgrade(*db.value);
    } catch (const DatabaseError& e) {
        return R::failure("open database " + path + ": " + e.what());
    }
    auto reader = Database::Open(path);
    if (!reader.ok()) return R::failure(reader.error);
    return std::unique_ptr<NotesStore>(new NotesStore(std::move(db.value), std::move(reader.value), quota));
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
    std::lock_guard lock(readMu_);
    auto q = reader_->Prepare("SELECT id, username, password_hash FROM users WHERE username = ?");
    if (!q.Bind(1, username).Step()) return std::nullopt;
    return Account{q.Int(0), q.Text(1), q.Text(2)};
}

void NotesStore::PutPictureCode(std::string_view token, std::string_view code, std::int64_t expiresAt) {
    std::lock_guard lock(mu_);
    Transaction tx(*db_);
    // Codes nobody answered go when new ones are made, so the table holds only a few minutes' worth.
    db_->Prepare("DELETE FROM picture_codes WHERE expires_at <= strftime('%s', 'now')").Step();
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

void NotesStore::PutSession(std::string_view digest, std::string_view secretDigest, std::int64_t userId,
                            std::int64_t expiresAt) {
    std::lock_guard lock(mu_);
    Transaction tx(*db_);
    db_->Prepare("DELETE FROM sessions WHERE expires_at <= strftime('%s', 'now')").Step();
    db_->Prepare("INSERT INTO sessions (token_digest, secret_digest, user_id, expires_at) VALUES (?, ?, ?, ?)")
        .Bind(1, digest).Bind(2, secretDigest).Bind(3, userId).Bind(4, expiresAt).Step();
    tx.Commit();
}

std::optional<Account> NotesStore::SessionUser(std::string_view digest, std::string_view secretDigest,
                                               std::int64_t now) {
    std::lock_guard lock(readMu_);
    auto q = reader_->Prepare(
        "SELECT users.id, users.username, sessions.secret_digest FROM sessions JOIN users ON users.id = sessions.user_id "
        "WHERE sessions.token_digest = ? AND sessions.expires_at > ?");
    if (!q.Bind(1, digest).Bind(2, now).Step() || q.Text(2) != secretDigest) return std::nullopt;
    return Account{q.Int(0), q.Text(1), {}};
}

void NotesStore::EndSession(std::string_view digest) {
    std::lock_guard lock(mu_);
    db_->Prepare("DELETE FROM sessions WHERE token_digest = ?").Bind(1, digest).Step();
}

std::vector<NoteEntry> NotesStore::List(std::int64_t userId) {
    std::lock_guard lock(readMu_);
    auto q = reader_->Prepare(
        "SELECT id, parent_id, type, title, created_at, updated_at, revision FROM notes WHERE user_id = ? ORDER BY id");
    q.Bind(1, userId);
    std::vector<NoteEntry> entries;
    while (q.Step())
        entries.push_back({q.Int(0), q.OptionalInt(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5), q.Int(6)});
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
    auto count = db_->Prepare("SELECT count(*) FROM notes WHERE user_id = ?");
    count.Bind(1, userId).Step();
    if (count.Int(0) >= quota_.notes)
        return {0, {507, "quota reached: at most " + std::to_string(quota_.notes) + " notes and folders per user"}};
    db_->Prepare(
           "INSERT INTO notes (user_id, parent_id, type, title, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)")
        .Bind(1, userId).Bind(2, parentId).Bind(3, type).Bind(4, title).Bind(5, nowIso).Bind(6, nowIso).Step();
    const std::int64_t id = db_->LastInsertId();
    tx.Commit();
    return {id, {}};
}

Outcome<NoteText> NotesStore::Content(std::int64_t userId, std::int64_t id) {
    std::lock_guard lock(readMu_);
    auto q = reader_->Prepare("SELECT content, revision FROM notes WHERE id = ? AND user_id = ?");
    if (!q.Bind(1, id).Bind(2, userId).Step()) return {{}, NotFound()};
    return {{q.Text(0), q.Int(1)}, {}};
}

std::int64_t NotesStore::BytesUsed(std::int64_t userId, std::int64_t except) {
    auto q = db_->Prepare(
        "SELECT coalesce(sum(length(CAST(title AS BLOB)) + length(CAST(content AS BLOB))), 0) FROM notes "
        "WHERE user_id = ? AND id != ?");
    q.Bind(1, userId).Bind(2, except).Step();
    return q.Int(0);
}

Outcome<std::int64_t> NotesStore::Save(std::int64_t userId, std::int64_t id, std::int64_t baseRevision,
                                       std::string_view title, std::string_view content, std::string_view nowIso) {
    std::lock_guard lock(mu_);
    Transaction tx(*db_);
    auto q = db_->Prepare("SELECT type, revision FROM notes WHERE id = ? AND user_id = ?");
    if (!q.Bind(1, id).Bind(2, userId).Step()) return {0, NotFound()};
    if (q.Text(0) == "folder") return {0, {400, kFolderHasNoContent}};
    const std::int64_t revision = q.Int(1);
    if (baseRevision != revision) return {revision, {409, kStaleRevision}};
    const auto size = static_cast<std::int64_t>(title.size() + content.size());
    if (BytesUsed(userId, id) + size > quota_.bytes)
        return {revision, {507, "quota reached: at most " + std::to_string(quota_.bytes) + " bytes of notes per user"}};
    db_->Prepare("UPDATE notes SET title = ?, content = ?, updated_at = ?, revision = ? WHERE id = ?")
        .Bind(1, title).Bind(2, content).Bind(3, nowIso).Bind(4, revision + 1).Bind(5, id).Step();
    tx.Commit();
    return {revision + 1, {}};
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
