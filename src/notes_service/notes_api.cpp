#include "notes_service/notes_api.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "common/json_reader.hpp"
#include "common/same_secret.hpp"
#include "platform/http_server.hpp"
#include "platform/process_log.hpp"
#include "platform/random_token.hpp"
#include "notes_service/picture_code.hpp"
#include "notes_service/secrets.hpp"
#include "notes_service/time_stamp.hpp"
#include "notes_service/web_access.hpp"

namespace penvara::notes {

using nlohmann::json;

struct NotesApi::Call {
    const httplib::Request& req;
    httplib::Response& res;
    json body;
    Account user;
    std::int64_t id = 0;
};

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
// A note's stored text is compressed; this is far above what an editor's note becomes.
constexpr std::size_t kNoteBodyLimit = 16u << 20;
constexpr std::size_t kSmallBodyLimit = 64u << 10;
constexpr std::size_t kTitleLimit = 1000;

enum class Body { None, Ignored, Object };

// How long a login waits for a password check to be free before it is turned away.
constexpr auto kHashingWait = std::chrono::seconds(5);

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void ReplyJson(httplib::Response& res, int status, const json& value) {
    res.status = status;
    auto text = std::make_shared<const std::string>(value.dump(-1, ' ', false, json::error_handler_t::replace));
    platform::SendUncompressed(res, *text, kJsonType, text);
}

void ReplyOk(httplib::Response& res) { ReplyJson(res, 200, {{"ok", true}}); }

void ReplyError(httplib::Response& res, int status, const std::string& text) {
    ReplyJson(res, status, {{"error", text}});
}

// For a refusal sent before the request's body was read.
void RefuseUnread(httplib::Response& res, int status, const std::string& text) {
    platform::ReplyThenClose(res, status, json{{"error", text}}.dump(), kJsonType);
}

bool Refused(httplib::Response& res, const Refusal& r) {
    if (r.Ok()) return false;
    ReplyError(res, r.status, r.text);
    return true;
}

json NoteJson(const NoteEntry& n) {
    return {{"id", n.id},
            {"title", n.title},
            {"type", n.type},
            {"parent_id", n.parentId ? json(*n.parentId) : json(nullptr)},
            {"created_at", n.createdAt},
            {"updated_at", n.updatedAt},
            {"revision", n.revision}};
}

std::optional<std::int64_t> ParseId(const std::string& text) {
    std::int64_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

// A text field of the body, or nothing when it is missing or not a text.
std::optional<std::string> TextField(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// "parent_id": missing or null is the top level, an integer is a folder's id; anything else is refused.
bool ParentField(const json& body, std::optional<std::int64_t>& parent) {
    auto it = body.find("parent_id");
    if (it == body.end() || it->is_null()) return true;
    if (!it->is_number_integer()) return false;
    parent = it->get<std::int64_t>();
    return true;
}

bool TitleTooLong(httplib::Response& res, const std::string& title) {
    if (title.size() <= kTitleLimit) return false;
    ReplyError(res, 400, "title is too long (at most " + std::to_string(kTitleLimit) + " bytes)");
    return true;
}

// PostgreSQL keeps text up to its first NUL and SQLite all of it: neither store may be given one, so
// that a note reads back as it was saved.
bool HoldsNul(httplib::Response& res, std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts) {
        if (text.find('\0') == std::string_view::npos) continue;
        ReplyError(res, 400, kNulInText);
        return true;
    }
    return false;
}

std::string OriginOf(const httplib::Request& req) { return req.get_header_value("Origin"); }

void ReplyWait(httplib::Response& res, int status, const std::string& what, int seconds) {
    res.set_header("Retry-After", std::to_string(seconds));
    ReplyError(res, status, what + "; try again in " + std::to_string(seconds) + " s");
}

// A media type, without its parameters, is application/json.
bool JsonType(std::string_view type) {
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    constexpr std::string_view kJsonMediaType = "application/json";
    if (type.size() != kJsonMediaType.size()) return false;
    for (size_t i = 0; i < kJsonMediaType.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(type[i])) != kJsonMediaType[i]) return false;
    return true;
}

bool ChangesData(const std::string& method) { return method != "GET" && method != "HEAD" && method != "OPTIONS"; }

}  // namespace

struct NotesApi::Route {
    const char* method;
    const char* pattern;
    Body body;
    bool session;
    void (NotesApi::*handler)(Call&);
    std::size_t limit;
};

const std::vector<NotesApi::Route>& NotesApi::Routes() {
    static const std::vector<Route> routes = {
        {"GET", "/cfapi/captcha", Body::None, false, &NotesApi::Captcha, 0},
        {"POST", "/cfapi/login", Body::Object, false, &NotesApi::Login, kSmallBodyLimit},
        {"POST", "/cfapi/logout", Body::Ignored, false, &NotesApi::Logout, kSmallBodyLimit},
        {"GET", "/cfapi/me", Body::None, true, &NotesApi::Me, 0},
        {"GET", "/cfapi/notes", Body::None, true, &NotesApi::ListNotes, 0},
        {"POST", "/cfapi/notes", Body::Object, true, &NotesApi::CreateNote, kSmallBodyLimit},
        {"GET", R"(/cfapi/notes/(\d+)/content)", Body::None, true, &NotesApi::NoteContent, 0},
        {"PUT", R"(/cfapi/notes/(\d+)/save)", Body::Object, true, &NotesApi::SaveNote, kNoteBodyLimit},
        {"PUT", R"(/cfapi/notes/(\d+)/title)", Body::Object, true, &NotesApi::RenameNote, kSmallBodyLimit},
        {"DELETE", R"(/cfapi/notes/(\d+))", Body::None, true, &NotesApi::DeleteNote, 0},
        {"PUT", R"(/cfapi/notes/(\d+)/move)", Body::Object, true, &NotesApi::MoveNote, kSmallBodyLimit},
    };
    return routes;
}

namespace {

using Route = NotesApi::Route;

// The route a request is for, looked up before the library reads any of its body.
const Route* RouteFor(const httplib::Request& req) {
    static const std::vector<std::regex> patterns = [] {
        std::vector<std::regex> all;
        for (const Route& r : NotesApi::Routes()) all.emplace_back(r.pattern);
        return all;
    }();
    const std::string method = req.method == "HEAD" ? "GET" : req.method;
    const auto& routes = NotesApi::Routes();
    for (size_t i = 0; i < routes.size(); ++i)
        if (method == routes[i].method && std::regex_match(req.path, patterns[i])) return &routes[i];
    return nullptr;
}

// What the service reads of a request: a body only where its route takes one and only up to the
// route's limit, and data changes only as JSON, which a plain form of another page cannot send. A body
// must say its length or come in chunks: a request that does neither has none, though the library would
// read it to the end of the connection.
Refusal Admissible(const httplib::Request& req) {
    const Route* route = RouteFor(req);
    if (platform::ReadsBodyToTheEnd(req)) {
        if (!route) return {404, "not found"};
        if (route->body != Body::None) return {411, kLengthRequired};
    }
    const auto length = req.get_header_value<uint64_t>("Content-Length");
    const bool body = length > 0 || req.has_header("Transfer-Encoding");
    if (body && (!route || route->body == Body::None)) return {413, kNoBodyHere};
    if (route && length > route->limit) return {413, kTooLarge};
    if (ChangesData(req.method) && !JsonType(req.get_header_value("Content-Type"))) return {415, kJsonOnly};
    return {};
}

}  // namespace

void NotesApi::Mount(httplib::Server& server) {
    auto serve = [this](const Route& route, const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader* content) {
        Call call{req, res, {}, {}, 0};
        const bool unread = route.body != Body::None;
        if (route.session) {
            auto token = SessionTokenIn(req.get_header_value("Cookie"));
            const std::string secret = req.get_header_value(kSecretHeader);
            auto user = token && !secret.empty()
                            ? store_.SessionUser(TokenDigest(*token), TokenDigest(secret), NowSeconds())
                            : std::nullopt;
            if (!user) return unread ? RefuseUnread(res, 401, kNotLoggedIn) : ReplyError(res, 401, kNotLoggedIn);
            call.user = *user;
        }
        if (unread) {
            auto text = platform::ReadBodyWithin(req, *content, route.limit);
            if (!text.Ok()) return RefuseUnread(res, 413, text.error.text);
            if (route.body == Body::Object) {
                auto parsed = ReadJson(text.value);
                if (!parsed.Ok()) return ReplyError(res, 400, kMalformedJson);
                if (!parsed.value.is_object()) return ReplyError(res, 400, "request body must be a JSON object");
                call.body = std::move(parsed.value);
            }
        }
        if (req.matches.size() > 1) {
            auto id = ParseId(req.matches[1].str());
            if (!id) return ReplyError(res, 404, kNoteNotFound);
            call.id = *id;
        }
        (this->*route.handler)(call);
    };

    for (const Route& route : Routes()) {
        const std::string method = route.method;
        if (route.body != Body::None) {
            auto handler = [serve, &route](const httplib::Request& req, httplib::Response& res,
                                           const httplib::ContentReader& content) { serve(route, req, res, &content); };
            if (method == "POST") server.Post(route.pattern, handler);
            else server.Put(route.pattern, handler);
        } else {
            auto handler = [serve, &route](const httplib::Request& req, httplib::Response& res) {
                serve(route, req, res, nullptr);
            };
            if (method == "GET") server.Get(route.pattern, handler);
            else server.Delete(route.pattern, handler);
        }
    }
    // Bodies are refused before reading where no route takes one (below); this bounds what the library
    // would read for a route that does, and each route's own limit is kept while reading.
    server.set_payload_max_length(kNoteBodyLimit);

    // A page of another origin is refused before anything runs, whatever the method: with credentials
    // allowed, this is what keeps other sites from acting with the user's cookie.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const std::string origin = OriginOf(req);
        if (!origin.empty() && !OriginAllowed(origin, origins_)) {
            RefuseUnread(res, 403, kOriginRefused);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method == "OPTIONS") {
            res.status = 204;
            res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE");
            res.set_header("Access-Control-Allow-Headers", std::string("Content-Type, ") + kSecretHeader);
            res.set_header("Access-Control-Max-Age", "600");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (Refusal r = Admissible(req); !r.Ok()) {
            RefuseUnread(res, r.status, r.text);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const std::string origin = OriginOf(req);
        if (OriginAllowed(origin, origins_)) {
            res.set_header("Access-Control-Allow-Origin", origin);
            res.set_header("Access-Control-Allow-Credentials", "true");
        }
        res.set_header("Vary", "Origin");
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
    });
    // Refusals made by the library itself (no such route, body too large) get the same JSON form.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty() || res.content_length_ > 0) return httplib::Server::HandlerResponse::Unhandled;
        ReplyError(res, res.status, res.status == 404 ? "not found" : "request refused");
        return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        platform::ProcessLog("notes: error serving " + req.method + " " + req.path + ": " +
                             platform::ExceptionText(ep));
        ReplyError(res, 500, "internal server error");
    });
}

bool NotesApi::FromTrustedProxy(const httplib::Request& req) const {
    return std::find(proxies_.begin(), proxies_.end(), req.remote_addr) != proxies_.end();
}

bool NotesApi::OverTls(const httplib::Request& req) const {
    return tls_ || (FromTrustedProxy(req) && req.get_header_value("X-Forwarded-Proto") == "https");
}

std::string NotesApi::ClientAddress(const httplib::Request& req) const {
    if (!FromTrustedProxy(req)) return req.remote_addr;
    // The proxy appends the address it was called from; what comes before it the client may have written.
    const std::string forwarded = req.get_header_value("X-Forwarded-For");
    std::string last = forwarded.substr(forwarded.rfind(',') + 1);
    last.erase(0, last.find_first_not_of(' '));
    last.erase(last.find_last_not_of(' ') + 1);
    return last.empty() ? req.remote_addr : last;
}

void NotesApi::Captcha(Call& call) {
    const auto asked = RequestRate::Clock::now();
    int wait = pictureRate_.Take(ClientAddress(call.req), asked);
    if (wait == 0) wait = allPictures_.Take({}, asked);
    if (wait > 0) return ReplyWait(call.res, 429, "too many picture codes", wait);
    PictureCode pc = MakePictureCode();
    const std::string token = platform::RandomToken();
    const std::int64_t now = NowSeconds();
    store_.PutPictureCode(token, pc.code, now + kPictureCodeSeconds, now);
    ReplyJson(call.res, 200, {{"token", token}, {"svg", pc.svg}});
}

std::optional<bool> NotesApi::CheckPassword(const std::string& hash, const std::string& password) {
    if (!hashing_.try_acquire_for(kHashingWait)) return std::nullopt;
    struct Release {
        std::counting_semaphore<>& s;
        ~Release() { s.release(); }
    } release{hashing_};
    return PasswordMatches(hash, password);
}

void NotesApi::Login(Call& call) {
    auto username = TextField(call.body, "username");
    auto password = TextField(call.body, "password");
    auto token = TextField(call.body, "captcha_token");
    auto answer = TextField(call.body, "captcha_code");
    if (!username || !password || !token || !answer)
        return ReplyError(call.res, 400, "username, password, captcha_token and captcha_code are required");

    // The attempt counts as failed from here on, before anything is checked, so attempts sent at once
    // cannot all pass the slow-down while the first of them is still being checked.
    const std::string address = ClientAddress(call.req);
    if (int wait = throttle_.ReserveAddress(address, LoginThrottle::Clock::now()); wait > 0)
        return ReplyWait(call.res, 429, "too many failed logins", wait);
    auto code = store_.TakePictureCode(*token, NowSeconds());
    if (!code || !SameSecret(*code, *answer)) {
        throttle_.PictureCodeFailed(address, LoginThrottle::Clock::now());
        return ReplyError(call.res, 400, kWrongPictureCode);
    }
    // No account's name holds a NUL, and PostgreSQL would read a name only up to it: such a name is no
    // account and counts for none.
    const bool named = username->find('\0') == std::string::npos;
    // An account that must wait still lets its owner in: only a wrong password is answered with the wait.
    const int accountWait = named ? throttle_.ReserveAccount(*username, LoginThrottle::Clock::now()) : 0;
    const bool accountCounted = named && accountWait == 0;
    auto account = named ? store_.FindUser(*username) : std::nullopt;
    auto matches = CheckPassword(account ? account->passwordHash : std::string(), *password);
    if (!matches) {
        throttle_.Withdrawn(address, *username, accountCounted);
        return ReplyWait(call.res, 503, "too many logins at once", 1);
    }
    if (!*matches) {
        throttle_.PasswordFailed(address, *username, accountCounted, LoginThrottle::Clock::now());
        if (accountWait > 0) return ReplyWait(call.res, 429, "too many failed logins", accountWait);
        return ReplyError(call.res, 401, kWrongLogin);
    }
    throttle_.Succeeded(address, *username);
    const std::string session = platform::RandomToken();
    const std::string secret = platform::RandomToken();
    const std::int64_t now = NowSeconds();
    store_.PutSession(TokenDigest(session), TokenDigest(secret), account->id, now + kSessionDays * 24 * 3600, now);
    call.res.set_header("Set-Cookie", SessionCookie(session, OverTls(call.req), OriginOf(call.req)));
    ReplyJson(call.res, 200, {{"username", account->username}, {"secret", secret}});
}

void NotesApi::Logout(Call& call) {
    // Only the page that holds the secret ends the session; the cookie alone is dropped either way.
    auto token = SessionTokenIn(call.req.get_header_value("Cookie"));
    const std::string secret = call.req.get_header_value(kSecretHeader);
    if (token && !secret.empty() && store_.SessionUser(TokenDigest(*token), TokenDigest(secret), NowSeconds()))
        store_.EndSession(TokenDigest(*token));
    call.res.set_header("Set-Cookie", ExpiredSessionCookie(OverTls(call.req), OriginOf(call.req)));
    ReplyOk(call.res);
}

void NotesApi::Me(Call& call) { ReplyJson(call.res, 200, {{"id", call.user.id}, {"username", call.user.username}}); }

void NotesApi::ListNotes(Call& call) {
    json list = json::array();
    for (const NoteEntry& n : store_.List(call.user.id)) list.push_back(NoteJson(n));
    ReplyJson(call.res, 200, list);
}

void NotesApi::CreateNote(Call& call) {
    const std::string title = TextField(call.body, "title").value_or("");
    const std::string type = call.body.contains("type") ? TextField(call.body, "type").value_or("") : "note";
    std::optional<std::int64_t> parent;
    if (type != "note" && type != "folder") return ReplyError(call.res, 400, R"(type must be "note" or "folder")");
    if (!ParentField(call.body, parent)) return ReplyError(call.res, 400, "parent_id must be a folder id or null");
    if (TitleTooLong(call.res, title) || HoldsNul(call.res, {title})) return;
    auto created = store_.Create(call.user.id, title, type, parent, NowIso());
    if (Refused(call.res, created.refusal)) return;
    ReplyJson(call.res, 201, {{"id", created.value}});
}

void NotesApi::NoteContent(Call& call) {
    auto content = store_.Content(call.user.id, call.id);
    if (Refused(call.res, content.refusal)) return;
    ReplyJson(call.res, 200,
              {{"id", call.id}, {"content", content.value.content}, {"revision", content.value.revision}});
}

void NotesApi::SaveNote(Call& call) {
    auto title = TextField(call.body, "title");
    auto content = TextField(call.body, "content");
    auto base = call.body.find("base_revision");
    if (!title || !content) return ReplyError(call.res, 400, "title and content are required");
    if (base == call.body.end() || !base->is_number_integer())
        return ReplyError(call.res, 400, "base_revision must be the revision the text was based on");
    if (TitleTooLong(call.res, *title) || HoldsNul(call.res, {*title, *content})) return;
    auto saved = store_.Save(call.user.id, call.id, base->get<std::int64_t>(), *title, *content, NowIso());
    if (saved.refusal.status == 409)
        return ReplyJson(call.res, 409, {{"error", saved.refusal.text}, {"revision", saved.value}});
    if (Refused(call.res, saved.refusal)) return;
    ReplyJson(call.res, 200, {{"ok", true}, {"revision", saved.value}});
}

void NotesApi::RenameNote(Call& call) {
    auto title = TextField(call.body, "title");
    if (!title) return ReplyError(call.res, 400, "title is required");
    if (TitleTooLong(call.res, *title) || HoldsNul(call.res, {*title})) return;
    if (Refused(call.res, store_.Rename(call.user.id, call.id, *title, NowIso()))) return;
    ReplyOk(call.res);
}

void NotesApi::DeleteNote(Call& call) {
    if (Refused(call.res, store_.Remove(call.user.id, call.id))) return;
    ReplyOk(call.res);
}

void NotesApi::MoveNote(Call& call) {
    std::optional<std::int64_t> parent;
    if (!ParentField(call.body, parent)) return ReplyError(call.res, 400, "parent_id must be a folder id or null");
    if (Refused(call.res, store_.Move(call.user.id, call.id, parent))) return;
    ReplyOk(call.res);
}

}  // namespace penvara::notes
