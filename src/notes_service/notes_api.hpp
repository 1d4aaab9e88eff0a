#pragma once
// The service's HTTP exchanges under "/cfapi": picture codes, login, sessions and the notes of the
// logged-in user. Replies are JSON; refusals are {"error": TEXT} with a fitting status.
#include <optional>
#include <semaphore>
#include <string>
#include <vector>

#include <httplib.h>

#include "notes_service/login_throttle.hpp"
#include "notes_service/notes_store.hpp"
#include "notes_service/request_rate.hpp"

namespace penvara::notes {

inline constexpr const char* kNotLoggedIn = "not logged in";
inline constexpr const char* kWrongPictureCode = "picture code is wrong or has expired";
inline constexpr const char* kWrongLogin = "wrong user name or password";
inline constexpr const char* kMalformedJson = "malformed JSON";
inline constexpr const char* kOriginRefused = "origin not allowed";
inline constexpr const char* kJsonOnly = "requests that change data must be sent as application/json";
inline constexpr const char* kNoBodyHere = "this request takes no body";
inline constexpr const char* kTooLarge = "request too large";
inline constexpr const char* kLengthRequired = "a request body needs a Content-Length";
inline constexpr const char* kNulInText = "title and content must not contain NUL characters";

// Picture codes may be answered for this long.
inline constexpr int kPictureCodeSeconds = 300;
// Picture codes handed out to all addresses together: this many at once, then as many each minute.
inline constexpr int kPictureCodesPerMinute = 60;

class NotesApi {
public:
    // `trustedProxies`: the addresses of proxies whose X-Forwarded-For names the client and whose
    // X-Forwarded-Proto says whether the browser used TLS; from anyone else both are ignored, since a
    // client could write anything in them.
    NotesApi(NotesStore& store, bool tls, std::vector<std::string> allowedOrigins,
             std::vector<std::string> trustedProxies = {}, int pictureCodesPerMinute = kPictureCodesPerMinute)
        : store_(store),
          tls_(tls),
          origins_(std::move(allowedOrigins)),
          proxies_(std::move(trustedProxies)),
          allPictures_(pictureCodesPerMinute, std::chrono::milliseconds(60000) / pictureCodesPerMinute) {}
    // Registers the routes and the origin rules. The API must outlive the server.
    void Mount(httplib::Server& server);

    // The routes, each with the body it takes and whether it needs a session.
    struct Route;
    static const std::vector<Route>& Routes();

private:
    struct Call;

    bool FromTrustedProxy(const httplib::Request& req) const;
    // The address that logins and picture codes are counted under.
    std::string ClientAddress(const httplib::Request& req) const;
    // Whether the browser reached the service over TLS: served so here, or a trusted proxy says so.
    bool OverTls(const httplib::Request& req) const;
    void Captcha(Call& call);
    // Whether the password matches, or nothing when too many checks are running to start one more.
    std::optional<bool> CheckPassword(const std::string& hash, const std::string& password);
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
    const std::vector<std::string> origins_;
    const std::vector<std::string> proxies_;
    LoginThrottle throttle_{store_};
    // Picture codes cost a synced write each: ten at once, then one every three seconds per address (and
    // per instance: a budget that only bounds the work of this process need not be shared).
    RequestRate pictureRate_{10, std::chrono::seconds(3)};
    // Addresses are cheap to a guesser with many, so all of them together have a budget too: it bounds how
    // many guesses can be made at all, since each login needs a code.
    RequestRate allPictures_;
    // Each check takes tens of megabytes of memory for a tenth of a second.
    std::counting_semaphore<> hashing_{4};
};

}  // namespace penvara::notes
