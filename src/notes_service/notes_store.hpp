#pragma once
// Everything the notes service keeps, in one SQLite file: accounts, sessions, picture codes, and each
// user's notes and folders. One connection behind a lock; every change is one transaction. Operations
// on notes refuse with the HTTP status and the error text the client is shown.
#include <cstdint>
#include <memory>
#include <mutex>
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

// A refusal of a request: the status to answer with and the text; status 0 is success.
struct Refusal {
    int status = 0;
    std::string text;
    bool ok() const { return status == 0; }
};

template <class T>
struct Outcome {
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
};

class NotesStore {
public:
    static Result<std::unique_ptr<NotesStore>> Open(const std::string& path);

    // Accounts.
    Error AddUser(std::string_view username, std::string_view passwordHash);
    std::optional<Account> FindUser(std::string_view username);

    // Picture codes: kept until used once or expired. Take removes the code whatever it is compared with.
    void PutPictureCode(std::string_view token, std::string_view code, std::int64_t expiresAt);
    std::optional<std::string> TakePictureCode(std::string_view token, std::int64_t now);

    // Sessions, keyed by the digest of their token.
    void PutSession(std::string_view digest, std::int64_t userId, std::int64_t expiresAt);
    std::optional<Account> SessionUser(std::string_view digest, std::int64_t now);
    void EndSession(std::string_view digest);

    // Notes and folders of one user; `nowIso` is the time stamp a change records.
    std::vector<NoteEntry> List(std::int64_t userId);
    Outcome<std::int64_t> Create(std::int64_t userId, std::string_view title, std::string_view type,
                                 std::optional<std::int64_t> parentId, std::string_view nowIso);
    Outcome<std::string> Content(std::int64_t userId, std::int64_t id);
    Refusal Save(std::int64_t userId, std::int64_t id, std::string_view title, std::string_view content,
                 std::string_view nowIso);
    Refusal Rename(std::int64_t userId, std::int64_t id, std::string_view title, std::string_view nowIso);
    Refusal Remove(std::int64_t userId, std::int64_t id);
    Refusal Move(std::int64_t userId, std::int64_t id, std::optional<std::int64_t> parentId);

private:
    explicit NotesStore(std::unique_ptr<Database> db) : db_(std::move(db)) {}
    std::optional<std::string> TypeOf(std::int64_t userId, std::int64_t id);
    Refusal CheckParent(std::int64_t userId, std::optional<std::int64_t> parentId);

    std::mutex mu_;
    std::unique_ptr<Database> db_;
};

}  // namespace penvara::notes
