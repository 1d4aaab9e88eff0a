/*
 * Runs the SQL behind accounts, picture codes, sessions, login counts and notes, on connections
 * borrowed from a writer pool or a reader pool. Open prepares the file or address, fills the pools
 * and migrates the schema. A change of several steps opens a Transaction, and those that check a
 * user's notes before writing call LockUser first, so the checks still hold at Commit. Refusals
 * return before Commit. Login attempts are counted in advance by ReserveLogin and settled
 * afterwards by LoginFailed, LoginWithdrawn or ForgetLogins.
 */
#include "notes_service/notes_store.hpp"

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/private_files.hpp"
#include "notes_service/postgres_connection.hpp"
#include "notes_service/schema.hpp"
#include "notes_service/sqlite_connection.hpp"

namespace penvara::notes {
namespace {

using Pool = std::shared_ptr<ConnectionPool>;
using Opener = Result<std::unique_ptr<Connection>> (*)(const std::string&);

// Reads on SQLite run beside the one writer; on PostgreSQL each instance keeps this many connections,
// enough for the requests it serves at once without crowding the server's own limit.
constexpr int kSqliteReaders = 2;
constexpr int kPostgresConnections = 8;

Refusal NotFound() { return {404, kNoteNotFound}; }

// All or nothing: the first connection that fails to open ends the attempt with its error, and
// those opened before it are dropped with the vector.
Result<Pool> OpenPool(Opener open, const std::string& address, int size) {
    std::vector<std::unique_ptr<Connection>> all;
    for (int i = 0; i < size; ++i) {
        auto c = open(address);
        if (!c.Ok()) return Result<Pool>::Failure(c.error);
        all.push_back(std::move(c.value));
    }
    return std::make_shared<ConnectionPool>(std::move(all));
}

// A new file and a new folder are the owner's alone; a folder that is there already is left as it is,
// since it may hold other things than the database.
Error PrepareSqliteFile(const std::string& path) {
    const std::string folder = platform::DirName(path);
    if (!folder.empty() && platform::PathMissing(folder))
        if (Error e = platform::MakePrivateFolder(folder)) return e;
    // The journal files SQLite makes beside the database take its mode.
    return platform::MakePrivateDatabaseFile(path);
}

// Changes to one user's notes run one after the other on every instance, so a quota or a revision
// read in the transaction still holds when it commits.
void LockUser(Connection& c, std::int64_t userId) {
    // The row is read for its lock alone. A row lock lasts until the transaction ends, so call
    // this after opening a Transaction and before reading anything the change depends on.
    c.Run(std::string("SELECT id FROM users WHERE id = ?") + c.ForUpdate(), {userId});
}

// An entry of another user gives nothing, just like a missing one, so callers answer both with the
// same 404 and don't reveal that the id exists.
std::optional<std::string> TypeOf(Connection& c, std::int64_t userId, std::int64_t id) {
    Rows rows = c.Run("SELECT type FROM notes WHERE id = ? AND user_id = ?", {id, userId});
    if (rows.empty()) return std::nullopt;
    return rows[0].Text(0);
}

// No parent means the top level, which is accepted without a query.
Refusal CheckParent(Connection& c, std::int64_t userId, std::optional<std::int64_t> parentId) {
    if (!parentId) return {};
    auto type = TypeOf(c, userId, *parentId);
    if (!type) return {404, kParentNotFound};
    if (*type != "folder") return {400, kParentNotFolder};
    return {};
}

// Counts bytes, not characters: SQLite's length() of a text counts characters, so "é" would count
// as 1 instead of 2 without the cast to BLOB. `except` leaves out the note being saved, whose old
// size is about to be replaced. The sum over no rows is NULL, which coalesce turns into 0.
std::int64_t BytesUsed(Connection& c, std::int64_t userId, std::int64_t except) {
    const char* sql = c.EngineKind() == Engine::Sqlite
                          ? "SELECT coalesce(sum(length(CAST(title AS BLOB)) + length(CAST(content AS BLOB))), 0) "
                            "FROM notes WHERE user_id = ? AND id != ?"
                          : "SELECT coalesce(sum(octet_length(title) + octet_length(content)), 0) "
                            "FROM notes WHERE user_id = ? AND id != ?";
    return c.Run(sql, {userId, except}).at(0).Int(0);
}

}  // namespace

Result<std::unique_ptr<NotesStore>> NotesStore::Open(const std::string& address, Quota quota) {
    using R = Result<std::unique_ptr<NotesStore>>;
    const bool postgres = IsPostgresAddress(address);
    if (!postgres)
        if (Error e = PrepareSqliteFile(address)) return R::Failure(e);
    const Opener open = postgres ? OpenPostgres : OpenSqlite;
    // SQLite allows one writer at a time, so its writer pool holds a single connection and changes
    // queue for it.
    auto writers = OpenPool(open, address, postgres ? kPostgresConnections : 1);
    if (!writers.Ok()) return R::Failure(writers.error);
    // The schema is migrated before SQLite's readers are opened. The borrowed connection is given
    // up at the end of this statement.
    if (Error e = Migrate(*writers.value->Take())) return R::Failure(e);
    // On PostgreSQL both names stand for the same pool; on SQLite the readers get a pool of their
    // own below.
    Pool readers = writers.value;
    if (!postgres) {
        auto own = OpenPool(open, address, kSqliteReaders);
        if (!own.Ok()) return R::Failure(own.error);
        readers = own.value;
    }
    return std::unique_ptr<NotesStore>(new NotesStore(writers.value, readers, quota));
}

Error NotesStore::AddUser(std::string_view username, std::string_view passwordHash) {
    auto c = writers_->Take();
    Rows added = c->Run(
        "INSERT INTO users (username, password_hash) VALUES (?, ?) ON CONFLICT (username) DO NOTHING "
        "RETURNING id",
        {username, passwordHash});
    // A name already taken makes the insert do nothing and return no row. Letting the database
    // decide leaves no gap between a check and the insert in which another instance could add the
    // same name.
    if (added.empty()) return "user already exists: " + std::string(username);
    return {};
}

std::optional<Account> NotesStore::FindUser(std::string_view username) {
    auto c = readers_->Take();
    Rows rows = c->Run("SELECT id, username, password_hash FROM users WHERE username = ?", {username});
    if (rows.empty()) return std::nullopt;
    return Account{rows[0].Int(0), rows[0].Text(1), rows[0].Text(2)};
}

void NotesStore::PutPictureCode(std::string_view token, std::string_view code, std::int64_t expiresAt,
                                std::int64_t now) {
    auto c = writers_->Take();
    Transaction tx(*c);
    // Codes nobody answered go when new ones are made, so the table holds only a few minutes' worth.
    c->Run("DELETE FROM picture_codes WHERE expires_at <= ?", {now});
    c->Run("INSERT INTO picture_codes (token, code, expires_at) VALUES (?, ?, ?)", {token, code, expiresAt});
    tx.Commit();
}

std::optional<std::string> NotesStore::TakePictureCode(std::string_view token, std::int64_t now) {
    auto c = writers_->Take();
    // One statement takes the code away, so of two instances given the same token only one gets it.
    Rows rows = c->Run("DELETE FROM picture_codes WHERE token = ? RETURNING code, expires_at", {token});
    // An expired code is deleted as well, but not returned. The moment of expiry counts as
    // expired: with expires_at 1000, a call at 1000 gets nothing, in line with the `<=` of the
    // clean-up in PutPictureCode.
    if (rows.empty() || now >= rows[0].Int(1)) return std::nullopt;
    return rows[0].Text(0);
}

void NotesStore::PutSession(std::string_view digest, std::string_view secretDigest, std::int64_t userId,
                            std::int64_t expiresAt, std::int64_t now) {
    auto c = writers_->Take();
    Transaction tx(*c);
    // Expired sessions are cleared whenever a new one is made. SessionUser checks the time itself,
    // so a session that has run out is refused even while its row is still there.
    c->Run("DELETE FROM sessions WHERE expires_at <= ?", {now});
    c->Run("INSERT INTO sessions (token_digest, secret_digest, user_id, expires_at) VALUES (?, ?, ?, ?)",
           {digest, secretDigest, userId, expiresAt});
    tx.Commit();
}

std::optional<Account> NotesStore::SessionUser(std::string_view digest, std::string_view secretDigest,
                                               std::int64_t now) {
    auto c = readers_->Take();
    Rows rows = c->Run(
        "SELECT users.id, users.username, sessions.secret_digest FROM sessions JOIN users ON users.id = "
        "sessions.user_id "
        "WHERE sessions.token_digest = ? AND sessions.expires_at > ?",
        {digest, now});
    // The row is found by the token's digest alone and the secret's digest is compared here. A
    // wrong secret gets the same answer as an unknown or expired session.
    if (rows.empty() || rows[0].Text(2) != secretDigest) return std::nullopt;
    // The password hash is left empty, since a session check has no use for it.
    return Account{rows[0].Int(0), rows[0].Text(1), {}};
}

void NotesStore::EndSession(std::string_view digest) {
    writers_->Take()->Run("DELETE FROM sessions WHERE token_digest = ?", {digest});
}

// Counts the attempt as a failure before the password is checked, so that parallel guesses can't
// all pass on the same old count. With 3 failures stored and no wait due, the row goes to 4;
// LoginWithdrawn would bring it back to 3.
int NotesStore::ReserveLogin(const std::string& key, std::int64_t nowMs, std::int64_t forgetBeforeMs,
                             const std::function<int(const FailedLogins&)>& wait) {
    auto c = writers_->Take();
    // Runs before the transaction opens, so old keys stay removed even when the call returns early
    // with a wait.
    c->Run("DELETE FROM login_failures WHERE last_at < ?", {forgetBeforeMs});
    Transaction tx(*c);
    // The key gets a row first, so that the row lock below holds back a second attempt for the same key
    // on any instance until this one has counted.
    c->Run("INSERT INTO login_failures (key, failures, last_at) VALUES (?, 0, ?) ON CONFLICT (key) DO NOTHING",
           {key, nowMs});
    Rows rows =
        c->Run(std::string("SELECT failures, last_at FROM login_failures WHERE key = ?") + c->ForUpdate(), {key});
    // The insert above guarantees a row; a new key is passed on with 0 failures and `nowMs`.
    // `wait` runs while the connection and the row lock are held, so it must be quick and must not
    // call back into the store. A returned wait leaves the count as it was.
    if (int seconds = wait({static_cast<int>(rows.at(0).Int(0)), rows.at(0).Int(1)}); seconds > 0) return seconds;
    // An attempt that read the clock earlier than one counted before it leaves the later time in place.
    c->Run(
        "UPDATE login_failures SET failures = failures + 1, last_at = CASE WHEN last_at < ? THEN ? ELSE last_at "
        "END WHERE key = ?",
        {nowMs, nowMs, key});
    tx.Commit();
    return 0;
}

// Only the time moves here, because ReserveLogin has already counted the failure. With last_at
// 5000, a call at 7000 stores 7000 and a call at 4000 changes nothing. A key whose row is gone is
// not created again.
void NotesStore::LoginFailed(const std::vector<std::string>& keys, std::int64_t nowMs) {
    auto c = writers_->Take();
    for (const std::string& key : keys)
        c->Run("UPDATE login_failures SET last_at = CASE WHEN last_at < ? THEN ? ELSE last_at END WHERE key = ?",
               {nowMs, nowMs, key});
}

void NotesStore::LoginWithdrawn(const std::vector<std::string>& keys) {
    auto c = writers_->Take();
    for (const std::string& key : keys) {
        // Takes back one attempt only, so failures counted by others under the same key remain.
        c->Run("UPDATE login_failures SET failures = failures - 1 WHERE key = ?", {key});
        // A count of 1 drops to 0 and its row goes, as if the key had never been tried.
        c->Run("DELETE FROM login_failures WHERE key = ? AND failures <= 0", {key});
    }
}

// Clears the whole count of each key, where LoginWithdrawn gives back a single attempt.
void NotesStore::ForgetLogins(const std::vector<std::string>& keys) {
    auto c = writers_->Take();
    for (const std::string& key : keys) c->Run("DELETE FROM login_failures WHERE key = ?", {key});
}

// Returns a flat list without the texts. The order is by id, not by tree: after a move, an entry
// can come before the folder that holds it, so a reader must not expect parents first.
std::vector<NoteEntry> NotesStore::List(std::int64_t userId) {
    auto c = readers_->Take();
    std::vector<NoteEntry> entries;
    for (const Row& r : c->Run("SELECT id, parent_id, type, title, created_at, updated_at, revision FROM notes "
                               "WHERE user_id = ? ORDER BY id",
                               {userId}))
        entries.push_back({r.Int(0), r.OptionalInt(1), r.Text(2), r.Text(3), r.Text(4), r.Text(5), r.Int(6)});
    return entries;
}

StoreAnswer<std::int64_t> NotesStore::Create(std::int64_t userId, std::string_view title, std::string_view type,
                                             std::optional<std::int64_t> parentId, std::string_view nowIso) {
    auto c = writers_->Take();
    Transaction tx(*c);
    // Without the lock, two creations at once could both count 9999 entries and both pass a limit
    // of 10000.
    LockUser(*c, userId);
    if (Refusal r = CheckParent(*c, userId, parentId); !r.Ok()) return {0, r};
    // Folders count as well as notes. With a limit of 10000, a user who has 9999 entries may add
    // one more, and one who has 10000 is refused.
    if (c->Run("SELECT count(*) FROM notes WHERE user_id = ?", {userId}).at(0).Int(0) >= quota_.notes)
        return {0, {507, "quota reached: at most " + std::to_string(quota_.notes) + " notes and folders per user"}};
    // Content and revision are not given, so a new entry starts with the table's defaults.
    Rows added = c->Run(
        "INSERT INTO notes (user_id, parent_id, type, title, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?) "
        "RETURNING id",
        {userId, Nullable(parentId), type, title, nowIso, nowIso});
    tx.Commit();
    return {added.at(0).Int(0), {}};
}

StoreAnswer<NoteText> NotesStore::Content(std::int64_t userId, std::int64_t id) {
    auto c = readers_->Take();
    Rows rows = c->Run("SELECT content, revision FROM notes WHERE id = ? AND user_id = ?", {id, userId});
    if (rows.empty()) return {{}, NotFound()};
    return {{rows[0].Text(0), rows[0].Int(1)}, {}};
}

StoreAnswer<std::int64_t> NotesStore::Save(std::int64_t userId, std::int64_t id, std::int64_t baseRevision,
                                           std::string_view title, std::string_view content, std::string_view nowIso) {
    auto c = writers_->Take();
    Transaction tx(*c);
    LockUser(*c, userId);
    Rows rows = c->Run("SELECT type, revision FROM notes WHERE id = ? AND user_id = ?", {id, userId});
    if (rows.empty()) return {0, NotFound()};
    if (rows[0].Text(0) == "folder") return {0, {400, kFolderHasNoContent}};
    const std::int64_t revision = rows[0].Int(1);
    // Keeps one editor from overwriting another. If two open revision 5, the first save makes it
    // 6; the second still names 5 and gets 409 with the value 6, and its text is not written.
    if (baseRevision != revision) return {revision, {409, kStaleRevision}};
    const auto size = static_cast<std::int64_t>(title.size() + content.size());
    // The new size replaces the old one in the sum. With a quota of 100 bytes and 70 used by other
    // entries, 30 bytes fit and 31 are refused.
    if (BytesUsed(*c, userId, id) + size > quota_.bytes)
        return {revision, {507, "quota reached: at most " + std::to_string(quota_.bytes) + " bytes of notes per user"}};
    // The id alone is enough here, since the select above has shown that the note belongs to this
    // user.
    c->Run("UPDATE notes SET title = ?, content = ?, updated_at = ?, revision = ? WHERE id = ?",
           {title, content, nowIso, revision + 1, id});
    tx.Commit();
    return {revision + 1, {}};
}

// A single statement that checks the owner and makes the change, so it needs no transaction; no
// returned row means no such entry. The revision stays, so a rename doesn't make an open editor's
// next save stale.
Refusal NotesStore::Rename(std::int64_t userId, std::int64_t id, std::string_view title, std::string_view nowIso) {
    auto c = writers_->Take();
    Rows renamed = c->Run("UPDATE notes SET title = ?, updated_at = ? WHERE id = ? AND user_id = ? RETURNING id",
                          {title, nowIso, id, userId});
    return renamed.empty() ? NotFound() : Refusal{};
}

Refusal NotesStore::Remove(std::int64_t userId, std::int64_t id) {
    auto c = writers_->Take();
    Transaction tx(*c);
    LockUser(*c, userId);
    // Read first, because the folder's entries take over this parent: if folder 7 lies in folder
    // 3, its note 9 moves to 3. From a top-level folder they move to the top level, as NULL.
    Rows rows = c->Run("SELECT parent_id FROM notes WHERE id = ? AND user_id = ?", {id, userId});
    if (rows.empty()) return NotFound();
    // A folder's entries are kept: they move up to the folder's own parent.
    c->Run("UPDATE notes SET parent_id = ? WHERE parent_id = ? AND user_id = ?",
           {Nullable(rows[0].OptionalInt(0)), id, userId});
    // Comes after the entries have moved, so no row is left pointing at a deleted folder.
    c->Run("DELETE FROM notes WHERE id = ?", {id});
    tx.Commit();
    return {};
}

Refusal NotesStore::Move(std::int64_t userId, std::int64_t id, std::optional<std::int64_t> parentId) {
    auto c = writers_->Take();
    Transaction tx(*c);
    // The lock also guards the tree: two moves at once, A into B and B into A, could otherwise
    // each pass the walk below and together form a loop.
    LockUser(*c, userId);
    if (!TypeOf(*c, userId, id)) return NotFound();
    if (Refusal r = CheckParent(*c, userId, parentId); !r.Ok()) return r;
    // Walking up from the new parent must not meet the entry itself. Only folders hold entries, so a
    // note never meets itself; the bound stops the walk on a loop that should not be there.
    std::optional<std::int64_t> at = parentId;
    // With folder 2 inside folder 1, moving 1 into 2 starts at 2, climbs to 1, meets the entry
    // itself and is refused. A move to the top level has nothing to climb and skips the loop.
    for (int steps = 0; at && steps < 100000; ++steps) {
        if (*at == id) return {400, kFolderIntoItself};
        Rows up = c->Run("SELECT parent_id FROM notes WHERE id = ? AND user_id = ?", {*at, userId});
        at = up.empty() ? std::nullopt : up[0].OptionalInt(0);
    }
    // Only the parent changes: the time stamp and revision stay, so a move doesn't disturb a note
    // open for editing.
    c->Run("UPDATE notes SET parent_id = ? WHERE id = ?", {Nullable(parentId), id});
    tx.Commit();
    return {};
}

}  // namespace penvara::notes
