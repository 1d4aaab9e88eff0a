#pragma once
// The service's HTTP exchanges under "/cfapi": picture codes, login, sessions and the notes of the
// logged-in user. Replies are JSON; refusals are {"error": TEXT} with a fitting status.
#include <httplib.h>

#include "notes_service/login_throttle.hpp"
#include "notes_service/notes_store.hpp"

namespace penvara::notes {

inline constexpr const char* kNotLoggedIn = "not logged in";
inline constexpr const char* kWrongPictureCode = "picture code is wrong or has expired";
inline constexpr const char* kWrongLogin = "wrong user name or password";
inline constexpr const char* kMalformedJson = "malformed JSON";
inline constexpr const char* kOriginRefused = "origin not allowed";

// Picture codes may be answered for this long.
inline constexpr int kPictureCodeSeconds = 300;

class NotesApi {
public:
    NotesApi(NotesStore& store, bool tls) : store_(store), tls_(tls) {}
    // Registers the routes and the origin rules. The API must outlive the server.
    void Mount(httplib::Server& server);

private:
    struct Call;

    void Captcha(httplib::Response& res);
    void Login(Call& call);
    void Logout(Call& call);
    void Me(Call& call);
    void ListNotes(Call& call);
    void CreateNote(Call& call);
    void NoteContent(Call& call);
    void SaveNote(Call& call);
    void RenameNote(Call& call);
    void DeleteNote(Call& call);
    void MoveNote(Call& call);

    NotesStore& store_;
    const bool tls_;
    LoginThrottle throttle_;
};

}  // namespace penvara::notes
