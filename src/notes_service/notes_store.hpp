#pragma once
// Everything the notes service keeps, in one SQLite file or one PostgreSQL database: accounts, sessions,
// picture codes, failed logins, and each user's notes and folders. Nothing lives only in an instance, so
// any number of instances can share one PostgreSQL database. Each change is one transaction. On SQLite
// changes go through one connection and reads through others, so that a session check or a listing
// never waits for another user's save to reach the disk (WAL lets a reader see the last commit while a
// writer works); on PostgreSQL all go through a pool, and a change to a user's notes locks the user's
// row first. Operations on notes refuse with the HTTP status and the error text the client is shown.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "notes_service/database.hpp"

namespace penvara::notes {

inline constexpr const char* kNoteNotFound = "note not found";
inline constexpr const char* kParentNotFound = "parent folder not found";
inline constexpr const char* kParentNotFolder = "parent is not a folder";
inline constexpr const char* kFolderIntoItself = "cannot move a folder into itself or one of its subfolders";
inline constexpr const char* kFolderHasNoContent = "a folder has no content";
inline constexpr const char* kStaleRevision = "the note was changed elsewhere since it was opened";

// What one user may keep: bytes of titles and texts together, and entries (notes and folders).
struct Quota {
    std::int64_t bytes = 256ll << 20;
    std::int64_t notes = 10000;
};

// A refusal of a request: the status to answer with and the text; status 0 is success.
struct Refusal {
    int status = 0;
    std::string text;
    bool Ok() const { return status == 0; }
};

// What the store answers a request: the value, or the refusal to answer the request with.
template <class T>
struct StoreAnswer {
    T value{};
    Refusal refusal;
};

struct Account {
    std::int64_t id = 0;
    std::string username;
    std::string passwordHash;
};

struct NoteEntry {
    std::int64_t id = 0;
    std::optional<std::int64_t> parentId;
    std::string type;  // "note" or "folder"
    std::string title;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t revision = 0;
};

// A note's stored text and the revision it belongs to.
struct NoteText {
    std::string content;
    std::int64_t revision = 0;
};

// The failed logins counted under one key (an address or a user name), the last at `lastMs`.
struct FailedLogins {
    int failures = 0;
    std::int64_t lastMs = 0;
};

class NotesStore {
public:
    // A PostgreSQL address (see IsPostgresAddress), or the path of a SQLite file, which is created with
    // its journal files readable by the owner alone (and its folder, when missing, private). The schema
    // is brought up to date first.
    static Result<std::unique_ptr<NotesStore>> Open(const std::string& address, Quota quota = {});

    // Accounts.
    Error AddUser(std::string_view username, std::string_view passwordHash);
    std::optional<Account> FindUser(std::string_view username);

    // Picture codes: kept until used once or expired. Take removes the code whatever it is compared with.
    void PutPictureCode(std::string_view token, std::string_view code, std::int64_t expiresAt, std::int64_t now);
    std::optional<std::string> TakePictureCode(std::string_view token, std::int64_t now);

    // Sessions, keyed by the digest of their token; the digest of their secret must match as well.
    void PutSession(std::string_view digest, std::string_view secretDigest, std::int64_t userId, std::int64_t expiresAt,
                    std::int64_t now);
    std::optional<Account> SessionUser(std::string_view digest, std::string_view secretDigest, std::int64_t now);
    void EndSession(std::string_view digest);

    // Failed logins, counted per key. Reserve works under a lock every instance honours: it forgets the
    // keys last failed before `forgetBeforeMs`, asks `wait` for the key's count, and when it need not
    // wait, counts one more failure at `nowMs` (a later time already there stays). The seconds to wait.
    int ReserveLogin(const std::string& key, std::int64_t nowMs, std::int64_t forgetBeforeMs,
                     const std::function<int(const FailedLogins&)>& wait);
    // The attempt failed at `nowMs`: the wait starts again from there.
    void LoginFailed(const std::vector<std::string>& keys, std::int64_t nowMs);
    // The attempt could not be checked: its count is given back.
    void LoginWithdrawn(const std::vector<std::string>& keys);
    void ForgetLogins(const std::vector<std::string>& keys);

    // Notes and folders of one user; `nowIso` is the time stamp a change records. Each save of a note's
    // text makes a new revision; a save based on an older one is refused with 409 (value: the current).
    std::vector<NoteEntry> List(std::int64_t userId);
    StoreAnswer<std::int64_t> Create(std::int64_t userId, std::string_view title, std::string_view type,
                                     std::optional<std::int64_t> parentId, std::string_view nowIso);
    StoreAnswer<NoteText> Content(std::int64_t userId, std::int64_t id);
    StoreAnswer<std::int64_t> Save(std::int64_t userId, std::int64_t id, std::int64_t baseRevision,
                                   std::string_view title, std::string_view content, std::string_view nowIso);
    Refusal Rename(std::int64_t userId, std::int64_t id, std::string_view title, std::string_view nowIso);
    Refusal Remove(std::int64_t userId, std::int64_t id);
    Refusal Move(std::int64_t userId, std::int64_t id, std::optional<std::int64_t> parentId);

private:
    NotesStore(std::shared_ptr<ConnectionPool> writers, std::shared_ptr<ConnectionPool> readers, Quota quota)
        : quota_(quota), writers_(std::move(writers)), readers_(std::move(readers)) {}

    const Quota quota_;
    std::shared_ptr<ConnectionPool> writers_;
    std::shared_ptr<ConnectionPool> readers_;
};

}  // namespace penvara::notes
