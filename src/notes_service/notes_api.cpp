#include "notes_service/notes_api.hpp"

#include <charconv>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/json_reader.hpp"
#include "platform/http_server.hpp"
#include "platform/process_log.hpp"
#include "notes_service/picture_code.hpp"
#include "notes_service/secrets.hpp"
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

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The time stamps the page writes too: ISO 8601 in UTC with milliseconds.
std::string NowIso() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buf[40];
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(ms % 1000));
    return buf;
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
    if (r.ok()) return false;
    ReplyError(res, r.status, r.text);
    return true;
}

json NoteJson(const NoteEntry& n) {
    return {{"id", n.id},
            {"title", n.title},
            {"type", n.type},
            {"parent_id", n.parentId ? json(*n.parentId) : json(nullptr)},
            {"created_at", n.createdAt},
            {"updated_at", n.updatedAt}};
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

std::string OriginOf(const httplib::Request& req) { return req.get_header_value("Origin"); }

}  // namespace

void NotesApi::Mount(httplib::Server& server) {
    struct Route {
        const char* method;
        const char* pattern;
        Body body;
        bool session;
        void (NotesApi::*handler)(Call&);
        std::size_t limit;
    };
    static const Route kRoutes[] = {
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

    auto serve = [this](const Route& route, const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader* content) {
        Call call{req, res, {}, {}, 0};
        const bool unread = route.body != Body::None;
        if (route.session) {
            auto token = SessionTokenIn(req.get_header_value("Cookie"));
            auto user = token ? store_.SessionUser(TokenDigest(*token), NowSeconds()) : std::nullopt;
            if (!user) return unread ? RefuseUnread(res, 401, kNotLoggedIn) : ReplyError(res, 401, kNotLoggedIn);
            call.user = *user;
        }
        if (unread) {
            auto text = platform::ReadBodyWithin(req, *content, route.limit);
            if (!text.ok()) return RefuseUnread(res, 413, text.error.text);
            if (route.body == Body::Object) {
                auto parsed = ReadJson(text.value);
                if (!parsed.ok()) return ReplyError(res, 400, kMalformedJson);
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

    server.Get("/cfapi/captcha", [this](const httplib::Request&, httplib::Response& res) { Captcha(res); });
    for (const Route& route : kRoutes) {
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
    platform::RefuseOtherBodies(server);
    // Bodies of routes that take none (GET, DELETE) are read by the library itself: keep them small.
    server.set_payload_max_length(kSmallBodyLimit);

    // A page of another origin is refused before anything runs, whatever the method: with credentials
    // allowed, this is what keeps other sites from acting with the user's cookie.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        const std::string origin = OriginOf(req);
        if (!origin.empty() && !OriginAllowed(origin)) {
            RefuseUnread(res, 403, kOriginRefused);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method == "OPTIONS") {
            res.status = 204;
            res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE");
            res.set_header("Access-Control-Allow-Headers", "Content-Type");
            res.set_header("Access-Control-Max-Age", "600");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        const std::string origin = OriginOf(req);
        if (OriginAllowed(origin)) {
            res.set_header("Access-Control-Allow-Origin", origin);
            res.set_header("Access-Control-Allow-Credentials", "true");
        }
        res.set_header("Vary", "Origin");
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
    });
    // Refusals made by the library itself (no such route, body too large) get the same JSON form.
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& res) {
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

void NotesApi::Captcha(httplib::Response& res) {
    PictureCode pc = MakePictureCode();
    const std::string token = RandomToken();
    store_.PutPictureCode(token, pc.code, NowSeconds() + kPictureCodeSeconds);
    ReplyJson(res, 200, {{"token", token}, {"svg", pc.svg}});
}

void NotesApi::Login(Call& call) {
    const std::string& address = call.req.remote_addr;
    if (int wait = throttle_.WaitSeconds(address, LoginThrottle::Clock::now()); wait > 0) {
        call.res.set_header("Retry-After", std::to_string(wait));
        return ReplyError(call.res, 429, "too many failed logins; try again in " + std::to_string(wait) + " s");
    }
    auto username = TextField(call.body, "username");
    auto password = TextField(call.body, "password");
    auto token = TextField(call.body, "captcha_token");
    auto answer = TextField(call.body, "captcha_code");
    if (!username || !password || !token || !answer)
        return ReplyError(call.res, 400, "username, password, captcha_token and captcha_code are required");

    auto code = store_.TakePictureCode(*token, NowSeconds());
    if (!code || !SameSecret(*code, *answer)) {
        throttle_.Failed(address, LoginThrottle::Clock::now());
        return ReplyError(call.res, 400, kWrongPictureCode);
    }
    auto account = store_.FindUser(*username);
    if (!PasswordMatches(account ? account->passwordHash : std::string(), *password)) {
        throttle_.Failed(address, LoginThrottle::Clock::now());
        return ReplyError(call.res, 401, kWrongLogin);
    }
    throttle_.Succeeded(address);
    const std::string session = RandomToken();
    store_.PutSession(TokenDigest(session), account->id, NowSeconds() + kSessionDays * 24 * 3600);
    call.res.set_header("Set-Cookie", SessionCookie(session, tls_, OriginOf(call.req)));
    ReplyJson(call.res, 200, {{"username", account->username}});
}

void NotesApi::Logout(Call& call) {
    if (auto token = SessionTokenIn(call.req.get_header_value("Cookie"))) store_.EndSession(TokenDigest(*token));
    call.res.set_header("Set-Cookie", ExpiredSessionCookie(tls_, OriginOf(call.req)));
    ReplyOk(call.res);
}

void NotesApi::Me(Call& call) {
    ReplyJson(call.res, 200, {{"id", call.user.id}, {"username", call.user.username}});
}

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
    if (TitleTooLong(call.res, title)) return;
    auto created = store_.Create(call.user.id, title, type, parent, NowIso());
    if (Refused(call.res, created.refusal)) return;
    ReplyJson(call.res, 201, {{"id", created.value}});
}

void NotesApi::NoteContent(Call& call) {
    auto content = store_.Content(call.user.id, call.id);
    if (Refused(call.res, content.refusal)) return;
    ReplyJson(call.res, 200, {{"id", call.id}, {"content", content.value}});
}

void NotesApi::SaveNote(Call& call) {
    auto title = TextField(call.body, "title");
    auto content = TextField(call.body, "content");
    if (!title || !content) return ReplyError(call.res, 400, "title and content are required");
    if (TitleTooLong(call.res, *title)) return;
    if (Refused(call.res, store_.Save(call.user.id, call.id, *title, *content, NowIso()))) return;
    ReplyOk(call.res);
}

void NotesApi::RenameNote(Call& call) {
    auto title = TextField(call.body, "title");
    if (!title) return ReplyError(call.res, 400, "title is required");
    if (TitleTooLong(call.res, *title)) return;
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
