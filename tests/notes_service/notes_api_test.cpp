// The service over real HTTP on loopback, with a temporary database.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "notes_fixture.hpp"
#include "notes_service/notes_api.hpp"
#include "notes_service/notes_store.hpp"

namespace penvara::testing {
namespace {

using nlohmann::json;
using namespace penvara::notes;

// Gives an empty string when the reply's object has no "error" key. A body that is not JSON
// throws, and the result must hold a reply, since it is dereferenced unchecked.
std::string ErrorOf(const httplib::Result& res) { return json::parse(res->body).value("error", ""); }

// Searches the list from the front and returns a JSON null when no entry has the id. Tests use
// that null to show that an entry is gone; calling at() on it throws instead.
json Entry(const json& list, std::int64_t id) {
    for (const json& e : list)
        if (e.at("id") == id) return e;
    return nullptr;
}

// Every exchange behaves the same on both stores.
class NotesApiTest : public ::testing::TestWithParam<Store> {
protected:
    // Gives each test a service with default options. A test that needs other options calls Start
    // again, which replaces this one.
    void SetUp() override {
        SKIP_WITHOUT(GetParam());
        Start({});
    }
    // The running service is destroyed before the next one is built, so the two do not overlap.
    // Clients have to be taken from Service() after this call, because earlier ones were made for
    // the service that is gone.
    void Start(ServerOptions options) {
        service_.reset();
        service_.emplace(std::move(options), GetParam());
    }
    // Valid only once Start has run, since an empty optional must not be dereferenced.
    NotesServiceFixture& Service() { return *service_; }

private:
    // Optional because the service is built in Start, with options that may differ from test to
    // test, and can be replaced midway.
    std::optional<NotesServiceFixture> service_;
};
// Every TEST_P of this suite runs once for SQLite and once for PostgreSQL, so an expectation here
// has to hold for both.
INSTANTIATE_TEST_SUITE_P(Stores, NotesApiTest, ::testing::Values(Store::Sqlite, Store::Postgres), StoreName);

TEST_P(NotesApiTest, LoginGivesAHttpOnlySessionCookieStoredOnlyAsADigest) {
    NotesClient alice = Service().Client();
    auto res = alice.Login("alice", "alice-pw");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const std::string set = res->get_header_value("Set-Cookie");
    EXPECT_TRUE(set.starts_with("penvara_notes_session="));
    EXPECT_NE(set.find("; HttpOnly"), std::string::npos);
    EXPECT_NE(set.find("; Path=/cfapi"), std::string::npos);
    // 2592000 seconds are 30 days of 86400 seconds.
    EXPECT_NE(set.find("; Max-Age=2592000"), std::string::npos);

    auto me = alice.Get("/me");
    ASSERT_EQ(me->status, 200);
    EXPECT_EQ(json::parse(me->body).at("username"), "alice");

    // The client keeps the cookie as name=value, so what follows the first '=' is the bare token.
    const std::string token = alice.cookie.substr(alice.cookie.find('=') + 1);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(alice.secret.size(), 64u);
    EXPECT_NE(alice.secret, token);
    // Looks for each raw value in both digest columns, so a value stored in the wrong column would
    // be found as well.
    for (const std::string& secret : {token, alice.secret}) {
        EXPECT_EQ(QueryText(Service().Database(), "SELECT count(*) FROM sessions WHERE token_digest = '" + secret +
                                                      "' OR secret_digest = '" + secret + "'"),
                  "0");
    }
    // Exactly one session exists, so the zero counts above do not come from an empty table.
    EXPECT_EQ(QueryText(Service().Database(), "SELECT count(*) FROM sessions"), "1");
}

// Cookies ignore ports: a page on another local port sends the cookie too, but has no secret.
TEST_P(NotesApiTest, TheCookieAloneIsNoSession) {
    NotesClient alice = Service().LoggedIn("alice");
    const auto id = alice.Create("mine");
    // Both copies keep alice's valid cookie. One has no secret, the other a full-length one that
    // is not hers, so neither the presence nor the length of a secret is enough to get in.
    NotesClient cookieOnly = alice;
    cookieOnly.secret.clear();
    NotesClient wrongSecret = alice;
    wrongSecret.secret = std::string(64, '0');
    for (NotesClient* other : {&cookieOnly, &wrongSecret}) {
        EXPECT_EQ(other->Get("/notes")->status, 401);
        EXPECT_EQ(other->Send("POST", "/notes", {{"title", "planted"}})->status, 401);
        EXPECT_EQ(other->Send("DELETE", "/notes/" + std::to_string(id), nullptr)->status, 401);
        // Logout answers 200 whether or not it ended a session, so the status proves nothing here;
        // alice's next request does.
        EXPECT_EQ(other->Send("POST", "/logout", json::object())->status, 200);
    }
    // The single entry also shows that no note was planted and that the DELETE left hers in place.
    EXPECT_EQ(alice.List().size(), 1u);  // the logouts without the secret ended nothing
}

TEST_P(NotesApiTest, DataChangesOnlyAsJson) {
    NotesClient alice = Service().LoggedIn("alice");
    const auto id = std::to_string(alice.Create("mine"));
    // A bare HTTP client, so that the test decides on the Content-Type header itself.
    httplib::Client raw(Service().Base());
    httplib::Headers session = {{"Cookie", alice.cookie}, {kSecretHeader, alice.secret}};
    struct Case {
        const char* method;
        std::string path;
        const char* type;  // nullptr: no Content-Type at all
    };
    // What a plain form of another page can send, and requests without a type.
    for (const Case& c :
         {Case{"POST", "/cfapi/notes", "text/plain"}, Case{"POST", "/cfapi/notes", "application/x-www-form-urlencoded"},
          Case{"POST", "/cfapi/notes", "multipart/form-data; boundary=x"},
          Case{"POST", "/cfapi/login", "text/plain;charset=UTF-8"},
          Case{"PUT", "/cfapi/notes/" + id + "/title", "application/jsonp"},
          Case{"DELETE", "/cfapi/notes/" + id, nullptr}}) {
        httplib::Request req;
        req.method = c.method;
        req.path = c.path;
        // The session is valid in every case, so a missing login cannot be the cause of the
        // refusal.
        req.headers = session;
        // Without a type there is no body either: a DELETE that carries nothing still has to name
        // JSON. A page of another origin cannot set that type without a preflight request, which
        // the service can turn down.
        if (c.type) {
            req.headers.emplace("Content-Type", c.type);
            req.body = R"({"title": "planted"})";
        }
        auto res = raw.send(req);
        ASSERT_TRUE(res) << c.method << " " << c.path;
        // "application/jsonp" is in the list because it begins like the accepted type: a
        // comparison by prefix would let it through.
        EXPECT_EQ(res->status, 415) << c.method << " " << c.path << " " << (c.type ? c.type : "");
        EXPECT_EQ(ErrorOf(res), kJsonOnly);
    }
    EXPECT_EQ(alice.List().size(), 1u);
    // The type is matched without regard to case, and a parameter such as the charset may follow
    // it.
    EXPECT_EQ(raw.Post("/cfapi/notes", session, R"({"title": "ok"})", "Application/JSON; charset=utf-8")->status, 201);
}

TEST_P(NotesApiTest, CookieSameSiteFitsTheCallingPage) {
    struct Case {
        const char* origin;
        const char* sameSite;
    };
    // The window's page is cross-site to the service and its web view refuses Secure over plain HTTP.
    for (Case c : {Case{"penvara://app", "; SameSite=None"}, Case{"http://127.0.0.1:10750", "; SameSite=Lax"},
                   Case{"", "; SameSite=Lax"}}) {
        NotesClient client = Service().Client();
        client.origin = c.origin;
        auto res = client.Login("alice", "alice-pw");
        ASSERT_EQ(res->status, 200);
        const std::string set = res->get_header_value("Set-Cookie");
        // Sites ignore ports, so a page served from the same loopback host counts as same-site and
        // Lax is enough for it. Only the page under the app's own scheme needs None.
        EXPECT_NE(set.find(c.sameSite), std::string::npos) << c.origin << ": " << set;
        EXPECT_EQ(set.find("Secure"), std::string::npos) << set;
    }
}

TEST_P(NotesApiTest, WrongExpiredReusedOrUnknownPictureCodesAreRefused) {
    NotesClient client = Service().Client();
    // User name and password are right in each attempt, so only the picture code can be the reason
    // for a refusal.
    auto attempt = [&](const std::string& token, const std::string& code) {
        return client.Send(
            "POST", "/login",
            {{"username", "alice"}, {"password", "alice-pw"}, {"captcha_token", token}, {"captcha_code", code}});
    };
    // Also checks that no cookie came along, since a refusal must not open a session. The ASSERT
    // leaves only this lambda, not the test.
    auto expectRefused = [&](const httplib::Result& res, const char* what) {
        ASSERT_TRUE(res) << what;
        EXPECT_EQ(res->status, 400) << what;
        EXPECT_EQ(ErrorOf(res), kWrongPictureCode) << what;
        EXPECT_FALSE(res->has_header("Set-Cookie")) << what;
    };

    auto [token, code] = client.Picture();
    std::string wrong = code;
    // Changes the first digit to another digit: 48213 becomes 58213, and 93107 becomes 03107. The
    // code keeps its form and is certain to be wrong.
    wrong[0] = code[0] == '9' ? '0' : static_cast<char>(code[0] + 1);
    expectRefused(attempt(token, wrong), "wrong code");
    expectRefused(attempt(token, code), "right code after a wrong try: the picture was used up");

    auto [expiring, expiringCode] = client.Picture();
    // Moves the expiry into the past through the database, so the test need not wait for it.
    ExecSql(Service().Database(), "UPDATE picture_codes SET expires_at = 0 WHERE token = '" + expiring + "'");
    expectRefused(attempt(expiring, expiringCode), "expired code");

    auto [used, usedCode] = client.Picture();
    // The first use has to succeed, so that the refusal after it can only come from using the
    // picture twice.
    ASSERT_EQ(attempt(used, usedCode)->status, 200);
    expectRefused(attempt(used, usedCode), "reused code");

    expectRefused(attempt("0123", "12345"), "unknown token");
    expectRefused(attempt(token, ""), "empty code");
}

// A wrong password, an unknown name and a name with a NUL must be answered alike, or the reply
// would tell which names exist. The explicit length 7 keeps the NUL and the x after "alice";
// without it the string would end at the NUL, and the case would be a correct login.
TEST_P(NotesApiTest, WrongPasswordAndUnknownUserGetTheSameRefusal) {
    NotesClient client = Service().Client();
    // PostgreSQL would read a name only up to a NUL.
    for (auto [user, password] : {std::pair<std::string, std::string>{"alice", "bob-pw"},
                                  {"nobody", "alice-pw"},
                                  {std::string("alice\0x", 7), "alice-pw"}}) {
        auto res = client.Login(user, password);
        EXPECT_EQ(res->status, 401) << user;
        EXPECT_EQ(ErrorOf(res), kWrongLogin) << user;
        EXPECT_TRUE(client.cookie.empty());
    }
    // Incomplete requests are a different matter: leaving out the picture fields gives 400, not
    // the 401 of a failed login.
    auto missing = client.Send("POST", "/login", {{"username", "alice"}, {"password", "alice-pw"}});
    EXPECT_EQ(missing->status, 400);
    EXPECT_EQ(ErrorOf(missing), "username, password, captcha_token and captcha_code are required");
}

TEST_P(NotesApiTest, RepeatedFailedLoginsFromOneAddressAreSlowedDown) {
    NotesClient client = Service().Client();
    // Five failures are free, so each of these still gets the ordinary 401.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(client.Login("alice", "guess")->status, 401);
    // The wait after the fifth failure is just one second, which a slow run could outlast. The
    // recorded failures are therefore adjusted in the database before the next login.
    PostponeLoginFailures(Service().Database());
    // Even the right password waits now.
    auto res = client.Login("alice", "alice-pw");
    EXPECT_EQ(res->status, 429);
    EXPECT_TRUE(ErrorOf(res).starts_with("too many failed logins; try again in "));
    EXPECT_GE(res->get_header_value<uint64_t>("Retry-After"), 1u);
}

TEST_P(NotesApiTest, LogoutEndsTheSessionOnTheServer) {
    NotesClient alice = Service().LoggedIn("alice");
    NotesClient copy = alice;  // a stolen copy of the cookie must die with the logout too
    auto out = alice.Send("POST", "/logout", json::object());
    ASSERT_EQ(out->status, 200);
    // Max-Age=0 makes the browser drop its cookie at once. That alone would not stop a copy, which
    // is why the copy is tried next and the table has to be empty.
    EXPECT_NE(out->get_header_value("Set-Cookie").find("Max-Age=0"), std::string::npos);
    auto me = copy.Get("/me");
    EXPECT_EQ(me->status, 401);
    EXPECT_EQ(ErrorOf(me), kNotLoggedIn);
    EXPECT_EQ(QueryText(Service().Database(), "SELECT count(*) FROM sessions"), "0");
    // Logging out without a session is no failure: the client ignores it anyway.
    EXPECT_EQ(Service().Client().Send("POST", "/logout", json::object())->status, 200);
}

TEST_P(NotesApiTest, ExpiredOrMadeUpSessionsAreRefused) {
    NotesClient alice = Service().LoggedIn("alice");
    // Sets every session's expiry into the past; the client still sends a cookie and secret that
    // were good a moment ago.
    ExecSql(Service().Database(), "UPDATE sessions SET expires_at = 0");
    EXPECT_EQ(alice.Get("/me")->status, 401);
    // The made-up token has the usual 64 characters, so its length gives no reason to refuse it.
    alice.cookie = "penvara_notes_session=" + std::string(64, 'a');
    EXPECT_EQ(alice.Get("/notes")->status, 401);
}

TEST_P(NotesApiTest, EveryNoteRouteNeedsALogin) {
    NotesClient owner = Service().LoggedIn("alice");
    // A note that really exists, so that a route which skipped the login check would not hide
    // behind a 404.
    const auto id = std::to_string(owner.Create("mine"));
    NotesClient anonymous = Service().Client();
    struct Case {
        const char* method;
        std::string path;
        json body;
    };
    const Case cases[] = {
        {"GET", "/me", nullptr},
        {"GET", "/notes", nullptr},
        {"POST", "/notes", {{"title", "x"}}},
        {"GET", "/notes/" + id + "/content", nullptr},
        {"PUT", "/notes/" + id + "/save", {{"title", "x"}, {"content", "y"}}},
        {"PUT", "/notes/" + id + "/title", {{"title", "x"}}},
        {"PUT", "/notes/" + id + "/move", {{"parent_id", nullptr}}},
        {"DELETE", "/notes/" + id, nullptr},
    };
    for (const Case& c : cases) {
        // Get takes no body, so the null bodies of the GET cases go unused.
        auto res = std::string(c.method) == "GET" ? anonymous.Get(c.path) : anonymous.Send(c.method, c.path, c.body);
        ASSERT_TRUE(res) << c.method << " " << c.path;
        EXPECT_EQ(res->status, 401) << c.method << " " << c.path;
        EXPECT_EQ(ErrorOf(res), kNotLoggedIn) << c.method << " " << c.path;
    }
    // The refused POST added nothing and the refused DELETE removed nothing.
    EXPECT_EQ(owner.List().size(), 1u);
}

TEST_P(NotesApiTest, NotesAndFoldersLifeCycle) {
    NotesClient alice = Service().LoggedIn("alice");
    EXPECT_EQ(alice.List(), json::array());

    const auto folder = alice.Create("新建文件夹", "folder");
    const auto note = alice.Create("20240501083005");
    auto created = alice.Send("POST", "/notes", json::object());  // every key has a default
    ASSERT_EQ(created->status, 201);
    const auto untitled = json::parse(created->body).at("id").get<std::int64_t>();

    json list = alice.List();
    ASSERT_EQ(list.size(), 3u);
    // A copy from before the save, kept to compare the change time with further down.
    json n = Entry(list, note);
    EXPECT_EQ(n.at("title"), "20240501083005");
    EXPECT_EQ(n.at("type"), "note");
    EXPECT_TRUE(n.at("parent_id").is_null());
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    EXPECT_TRUE(std::regex_match(n.at("updated_at").get<std::string>(), iso)) << n;
    EXPECT_FALSE(n.contains("content"));  // the list stays small; text comes one note at a time
    EXPECT_EQ(Entry(list, folder).at("type"), "folder");
    EXPECT_EQ(Entry(list, untitled).at("title"), "");
    EXPECT_EQ(Entry(list, untitled).at("type"), "note");

    const std::string path = "/notes/" + std::to_string(note);
    EXPECT_EQ(json::parse(alice.Get(path + "/content")->body).at("content"), "");
    // Holds characters of three and four bytes in UTF-8, which both stores have to return
    // unchanged.
    const std::string stored = "stored form ✓ 中文 😀";
    ASSERT_EQ(alice.Save(note, "T", stored)->status, 200);
    EXPECT_EQ(json::parse(alice.Get(path + "/content")->body).at("content"), stored);
    json saved = Entry(alice.List(), note);
    EXPECT_EQ(saved.at("title"), "T");
    // Times in this fixed-width UTC form sort as text in the same order as the moments they name,
    // so comparing the strings is enough.
    EXPECT_GT(saved.at("updated_at").get<std::string>(), n.at("updated_at").get<std::string>());

    ASSERT_EQ(alice.Send("PUT", path + "/title", {{"title", "renamed"}})->status, 200);
    EXPECT_EQ(Entry(alice.List(), note).at("title"), "renamed");
    // Renaming touches the title alone; the text saved before is still there.
    EXPECT_EQ(json::parse(alice.Get(path + "/content")->body).at("content"), stored);

    ASSERT_EQ(alice.Send("PUT", path + "/move", {{"parent_id", folder}})->status, 200);
    EXPECT_EQ(Entry(alice.List(), note).at("parent_id"), folder);
    // A null parent_id is a real value here: it moves the entry back to the top level.
    ASSERT_EQ(alice.Send("PUT", path + "/move", {{"parent_id", nullptr}})->status, 200);
    EXPECT_TRUE(Entry(alice.List(), note).at("parent_id").is_null());

    ASSERT_EQ(alice.Send("DELETE", path, nullptr)->status, 200);
    EXPECT_EQ(alice.Get(path + "/content")->status, 404);
    // Deleting twice is not silently accepted: the second call finds no note.
    EXPECT_EQ(alice.Send("DELETE", path, nullptr)->status, 404);
    // The folder and the untitled note are left of the three.
    EXPECT_EQ(alice.List().size(), 2u);
    // Ids are never given out again: the page keeps drafts of deleted notes under their ids.
    EXPECT_GT(alice.Create("later"), untitled);
}

TEST_P(NotesApiTest, AnotherUsersNotesAreNotFound) {
    NotesClient alice = Service().LoggedIn("alice");
    NotesClient bob = Service().LoggedIn("bob");
    const auto bobsFolder = bob.Create("bob's", "folder");
    const auto bobsNote = bob.Create("secret", "note", bobsFolder);
    // A new note has revision 1 and this save makes it 2. Alice's attempt below names
    // base_revision 2, so it is refused for the owner and not for a stale revision.
    ASSERT_EQ(bob.Save(bobsNote, "s", "x")->status, 200);
    const auto alicesNote = alice.Create("mine");

    EXPECT_EQ(alice.List().size(), 1u);
    const std::string path = "/notes/" + std::to_string(bobsNote);
    struct Case {
        const char* method;
        std::string path;
        json body;
    };
    for (const Case& c : {Case{"GET", path + "/content", nullptr},
                          Case{"PUT", path + "/save", {{"title", "a"}, {"content", "gone"}, {"base_revision", 2}}},
                          Case{"PUT", path + "/title", {{"title", "a"}}},
                          Case{"PUT", path + "/move", {{"parent_id", nullptr}}}, Case{"DELETE", path, nullptr}}) {
        auto res = std::string(c.method) == "GET" ? alice.Get(c.path) : alice.Send(c.method, c.path, c.body);
        // The answer is 404, as for an id that does not exist, so alice cannot learn which ids
        // other users have.
        EXPECT_EQ(res->status, 404) << c.method << " " << c.path;
        EXPECT_EQ(ErrorOf(res), kNoteNotFound) << c.method << " " << c.path;
    }
    // Bob's folder is no place for Alice's entries either.
    auto into = alice.Send("PUT", "/notes/" + std::to_string(alicesNote) + "/move", {{"parent_id", bobsFolder}});
    EXPECT_EQ(into->status, 404);
    EXPECT_EQ(ErrorOf(into), kParentNotFound);
    auto under = alice.Send("POST", "/notes", {{"title", "x"}, {"parent_id", bobsFolder}});
    EXPECT_EQ(under->status, 404);

    // Read back through bob's session: title, parent and text are what he saved, so no refused
    // call had a partial effect.
    json bobs = Entry(bob.List(), bobsNote);
    EXPECT_EQ(bobs.at("title"), "s");
    EXPECT_EQ(bobs.at("parent_id"), bobsFolder);
    EXPECT_EQ(json::parse(bob.Get(path + "/content")->body).at("content"), "x");
}

TEST_P(NotesApiTest, DeletingAFolderMovesItsEntriesToItsParent) {
    NotesClient alice = Service().LoggedIn("alice");
    // The tree is outer > doomed > (inner > deep, direct) and, beside it, top > child. Deleting
    // doomed tests entries with a parent folder to move to; deleting top tests those that can only
    // go to the top level.
    const auto outer = alice.Create("outer", "folder");
    const auto doomed = alice.Create("doomed", "folder", outer);
    const auto inner = alice.Create("inner", "folder", doomed);
    const auto deep = alice.Create("deep", "note", inner);
    const auto direct = alice.Create("direct", "note", doomed);
    const auto topFolder = alice.Create("top", "folder");
    const auto topChild = alice.Create("child", "note", topFolder);

    ASSERT_EQ(alice.Send("DELETE", "/notes/" + std::to_string(doomed), nullptr)->status, 200);
    ASSERT_EQ(alice.Send("DELETE", "/notes/" + std::to_string(topFolder), nullptr)->status, 200);
    json list = alice.List();
    // Seven entries were created and two folders deleted; nothing inside them was lost.
    EXPECT_EQ(list.size(), 5u);
    EXPECT_TRUE(Entry(list, doomed).is_null());
    EXPECT_EQ(Entry(list, inner).at("parent_id"), outer);
    EXPECT_EQ(Entry(list, direct).at("parent_id"), outer);
    // Only direct children move up. The note deep keeps its place, because its own folder inner
    // still exists.
    EXPECT_EQ(Entry(list, deep).at("parent_id"), inner);
    EXPECT_TRUE(Entry(list, topChild).at("parent_id").is_null());
}

TEST_P(NotesApiTest, MovingAFolderIntoItselfOrItsDescendantIsRefused) {
    NotesClient alice = Service().LoggedIn("alice");
    // Builds the chain a > b > c > n. Moving a into a, b or c would close a ring that no longer
    // hangs from the top level.
    const auto a = alice.Create("a", "folder");
    const auto b = alice.Create("b", "folder", a);
    const auto c = alice.Create("c", "folder", b);
    const auto note = alice.Create("n", "note", c);
    const std::string moveA = "/notes/" + std::to_string(a) + "/move";
    for (auto target : {a, b, c}) {
        auto res = alice.Send("PUT", moveA, {{"parent_id", target}});
        EXPECT_EQ(res->status, 400) << target;
        EXPECT_EQ(ErrorOf(res), kFolderIntoItself) << target;
    }
    // The note lies below a as well, yet the error names the wrong kind of parent, so that
    // complaint takes precedence over the one about a ring.
    auto intoNote = alice.Send("PUT", moveA, {{"parent_id", note}});
    EXPECT_EQ(intoNote->status, 400);
    EXPECT_EQ(ErrorOf(intoNote), kParentNotFolder);
    EXPECT_TRUE(Entry(alice.List(), a).at("parent_id").is_null());
    // The other way round is an ordinary move.
    ASSERT_EQ(alice.Send("PUT", "/notes/" + std::to_string(c) + "/move", {{"parent_id", a}})->status, 200);
    EXPECT_EQ(Entry(alice.List(), c).at("parent_id"), a);
}

TEST_P(NotesApiTest, MalformedRequestsAreRefusedWithClearErrors) {
    NotesClient alice = Service().LoggedIn("alice");
    const auto folder = alice.Create("f", "folder");
    const auto note = std::to_string(alice.Create("n"));
    // Sends text that is not valid JSON, which a client taking JSON values could not produce.
    httplib::Client raw(Service().Base());
    const httplib::Headers cookie = {{"Cookie", alice.cookie}, {kSecretHeader, alice.secret}};
    auto rawPost = raw.Post("/cfapi/notes", cookie, "{\"title\": ", "application/json");
    EXPECT_EQ(rawPost->status, 400);
    EXPECT_EQ(ErrorOf(rawPost), kMalformedJson);
    // A thousand opening brackets stand for extreme nesting: the service has to answer with a
    // refusal and not exhaust its stack.
    auto deep = raw.Put("/cfapi/notes/" + note + "/title", cookie, std::string(1000, '['), "application/json");
    EXPECT_EQ(deep->status, 400);

    struct Case {
        const char* method;
        std::string path;
        json body;
        int status;
        std::string error;
    };
    // Each row breaks one rule, and the error text must match exactly. A title of 1001 bytes is
    // one over the limit. An id of twenty nines does not fit into 64 bits and counts as an unknown
    // note. Strings with a NUL are built with explicit lengths, such as 8 for "kept", NUL and
    // "cut", because a plain literal would end at the NUL and the row would be a valid request.
    const Case cases[] = {
        {"POST", "/notes", json::array(), 400, "request body must be a JSON object"},
        {"POST", "/notes", {{"type", "file"}}, 400, R"(type must be "note" or "folder")"},
        {"POST", "/notes", {{"parent_id", "1"}}, 400, "parent_id must be a folder id or null"},
        {"POST", "/notes", {{"parent_id", 999999}}, 404, kParentNotFound},
        {"POST", "/notes", {{"title", std::string(1001, 'x')}}, 400, "title is too long (at most 1000 bytes)"},
        {"PUT", "/notes/999999/save", {{"title", "t"}, {"content", ""}, {"base_revision", 1}}, 404, kNoteNotFound},
        {"PUT", "/notes/99999999999999999999/title", {{"title", "t"}}, 404, kNoteNotFound},
        {"PUT", "/notes/" + note + "/save", {{"content", "no title"}}, 400, "title and content are required"},
        {"PUT",
         "/notes/" + note + "/save",
         {{"title", "t"}, {"content", "x"}, {"base_revision", "1"}},
         400,
         "base_revision must be the revision the text was based on"},
        {"PUT",
         "/notes/" + std::to_string(folder) + "/save",
         {{"title", "t"}, {"content", "x"}, {"base_revision", 1}},
         400,
         kFolderHasNoContent},
        {"PUT", "/notes/" + note + "/title", {{"title", 5}}, 400, "title is required"},
        {"PUT", "/notes/" + note + "/move", {{"parent_id", 1.5}}, 400, "parent_id must be a folder id or null"},
        // PostgreSQL would keep a text only up to its first NUL.
        {"POST", "/notes", {{"title", std::string("a\0b", 3)}}, 400, kNulInText},
        {"PUT",
         "/notes/" + note + "/save",
         {{"title", "t"}, {"content", std::string("kept\0cut", 8)}, {"base_revision", 1}},
         400,
         kNulInText},
        {"PUT",
         "/notes/" + note + "/save",
         {{"title", std::string(1, '\0')}, {"content", ""}, {"base_revision", 1}},
         400,
         kNulInText},
        {"PUT", "/notes/" + note + "/title", {{"title", std::string("a\0", 2)}}, 400, kNulInText},
        {"GET", "/notes/abc/content", nullptr, 404, "not found"},
        {"GET", "/nothing", nullptr, 404, "not found"},
    };
    for (const Case& c : cases) {
        auto res = std::string(c.method) == "GET" ? alice.Get(c.path) : alice.Send(c.method, c.path, c.body);
        ASSERT_TRUE(res) << c.method << " " << c.path;
        EXPECT_EQ(res->status, c.status) << c.method << " " << c.path << " " << c.body;
        EXPECT_EQ(ErrorOf(res), c.error) << c.method << " " << c.path << " " << c.body;
    }
    // Only the folder and the note from the start exist, and the note is still at revision 1: none
    // of the refused requests wrote anything.
    EXPECT_EQ(alice.List().size(), 2u);
    EXPECT_EQ(json::parse(alice.Get("/notes/" + note + "/content")->body).at("revision"), 1);
}

TEST_P(NotesApiTest, BodiesAreLimitedInSize) {
    NotesClient alice = Service().LoggedIn("alice");
    const auto id = alice.Create("n");
    const std::string path = "/notes/" + std::to_string(id) + "/save";
    // 1 << 20 is 1048576 bytes, a large note that must still be accepted.
    const std::string big(1 << 20, 'x');
    ASSERT_EQ(alice.Save(id, "1 MB", big)->status, 200);
    // Cutting the five characters of "/save" turns the path back into the note's own, to which
    // "/content" is added.
    EXPECT_EQ(json::parse(alice.Get(path.substr(0, path.size() - 5) + "/content")->body).at("content"), big);

    // The refusal comes before the body is read and the connection closes, so the client may see the
    // reply or only the closed connection while it is still sending.
    auto huge = alice.Send("PUT", path, {{"title", "17 MB"}, {"content", std::string(17 << 20, 'x')}});
    // Either outcome is accepted here. The proof is the read that follows: the note still holds
    // the earlier text.
    if (huge) {
        EXPECT_EQ(huge->status, 413);
    }
    EXPECT_EQ(json::parse(alice.Get(path.substr(0, path.size() - 5) + "/content")->body).at("content"), big);
    // Login has a much smaller limit than saving: 100000 bytes are too many here, while a note of
    // a million went through above.
    auto login = Service().Client().Send("POST", "/login", {{"username", std::string(100000, 'a')}});
    EXPECT_EQ(login->status, 413);
    EXPECT_EQ(ErrorOf(login), "request too large");
}

TEST_P(NotesApiTest, CrossOriginCallsAreAllowedOnlyForThePagesOwnOrigins) {
    NotesClient alice = Service().LoggedIn("alice");
    for (const char* origin : {"penvara://app", "http://127.0.0.1:10750", "http://localhost:10750"}) {
        alice.origin = origin;
        auto res = alice.Get("/notes");
        ASSERT_EQ(res->status, 200) << origin;
        // The reply repeats the one origin that asked. Browsers do not accept a wildcard together
        // with credentials, and without them the cookie would be of no use.
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), origin);
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Credentials"), "true");

        // A preflight goes out without cookie or secret, as browsers send it, so it has to be
        // answered without a login.
        httplib::Client raw(Service().Base());
        auto pre = raw.Options("/cfapi/notes/1/save", {{"Origin", origin},
                                                       {"Access-Control-Request-Method", "PUT"},
                                                       {"Access-Control-Request-Headers", "content-type"}});
        ASSERT_TRUE(pre);
        EXPECT_EQ(pre->status, 204) << origin;
        EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), origin);
        EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find("PUT"), std::string::npos);
        // X-Notes-Secret is not among the headers a browser lets a page send across origins
        // unasked, so the preflight has to name it or the page's calls would be blocked.
        EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Headers"), "Content-Type, X-Notes-Secret");
    }
    // Another port on this machine is another party, whatever program listens there.
    for (const char* origin : {"http://127.0.0.1:10751", "http://localhost:41234", "https://example.com", "null",
                               "http://127.0.0.1.example.com:80", "https://127.0.0.1:10750", "http://127.0.0.1",
                               "http://localhost:0", "penvara://other", "http://[::1]:10750"}) {
        // The list holds near misses: the right host with a neighbouring port, no port or port 0,
        // the right port under https, a longer host name that begins like the right one, and the
        // IPv6 loopback. Only an exact match of scheme, host and port may pass.
        alice.origin = origin;
        auto res = alice.Send("POST", "/notes", {{"title", "planted"}});
        ASSERT_TRUE(res) << origin;
        EXPECT_EQ(res->status, 403) << origin;
        EXPECT_EQ(ErrorOf(res), kOriginRefused);
        // Without this header the browser keeps the reply from the page, and the 403 means the
        // request was not carried out.
        EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin")) << origin;
    }
    alice.origin.clear();
    // The empty list shows that no refused POST created a note. It also shows that a request
    // without an origin is served.
    EXPECT_EQ(alice.List(), json::array());
}

TEST_P(NotesApiTest, PictureIsAnSvgImageThatDoesNotSpellTheCode) {
    NotesClient client = Service().Client();
    auto res = client.Get("/captcha");
    ASSERT_EQ(res->status, 200);
    json reply = json::parse(res->body);
    const std::string svg = reply.at("svg");
    // The code is read from the database, since the reply gives only the token and the drawing.
    const std::string code = PictureCodeFor(Service().Database(), reply.at("token"));
    EXPECT_TRUE(std::regex_match(code, std::regex(R"(\d{5})"))) << code;
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << svg.substr(0, 80);
    // A text element or the digits in the source would let a program read the code without looking
    // at the picture.
    EXPECT_EQ(svg.find("<text"), std::string::npos);
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_EQ(svg.find(code), std::string::npos);
    // Each request makes a new picture, so a token is not shared between two forms.
    EXPECT_NE(client.Picture().first, reply.at("token"));
}

TEST_P(NotesApiTest, TheOriginSettingReplacesTheDefaults) {
    notes::ServerOptions options;
    options.allowedOrigins = {"http://127.0.0.1:4000"};
    // Replaces the service from SetUp; alice has to log in after this, not before.
    Start(options);
    NotesClient alice = Service().LoggedIn("alice");
    alice.origin = "http://127.0.0.1:4000";
    EXPECT_EQ(alice.Get("/notes")->status, 200);
    // The former defaults are refused because the setting replaces the list and does not extend
    // it. Port 40000 begins like the allowed 4000, so a comparison by prefix would let it in.
    for (const char* origin : {"http://127.0.0.1:10750", "penvara://app", "http://127.0.0.1:40000"}) {
        alice.origin = origin;
        EXPECT_EQ(alice.Get("/notes")->status, 403) << origin;
    }
}

TEST_P(NotesApiTest, ASaveOnTopOfAnotherDevicesSaveIsAConflict) {
    NotesClient laptop = Service().LoggedIn("alice");
    // A second login of the same user opens a session of its own and leaves the first one working.
    NotesClient phone = Service().LoggedIn("alice");
    const auto id = laptop.Create("shared");
    const std::string path = "/notes/" + std::to_string(id);
    auto opened = json::parse(laptop.Get(path + "/content")->body);
    EXPECT_EQ(opened.at("revision"), 1);
    EXPECT_EQ(Entry(laptop.List(), id).at("revision"), 1);

    auto first = laptop.Send("PUT", path + "/save", {{"title", "t"}, {"content", "laptop"}, {"base_revision", 1}});
    ASSERT_EQ(first->status, 200);
    // Each save that goes through raises the revision by one, and the reply carries the new number
    // as the base for the next save.
    EXPECT_EQ(json::parse(first->body).at("revision"), 2);
    // The phone opened the note at revision 1 as well: its save would drop the laptop's lines.
    auto stale = phone.Send("PUT", path + "/save", {{"title", "t"}, {"content", "phone"}, {"base_revision", 1}});
    ASSERT_EQ(stale->status, 409);
    EXPECT_EQ(ErrorOf(stale), kStaleRevision);
    // The conflict reports the current revision, so the client can offer to overwrite without
    // another request.
    EXPECT_EQ(json::parse(stale->body).at("revision"), 2);
    EXPECT_EQ(json::parse(phone.Get(path + "/content")->body).at("content"), "laptop");
    // Overwriting is a choice: a save on top of the revision the conflict reported.
    auto chosen = phone.Send("PUT", path + "/save", {{"title", "t"}, {"content", "phone"}, {"base_revision", 2}});
    ASSERT_EQ(chosen->status, 200);
    EXPECT_EQ(json::parse(chosen->body).at("revision"), 3);
    // The note is at revision 3 now. A base of 4 lies ahead of it and is refused too: the base
    // must equal the current revision, not merely be no older.
    EXPECT_EQ(laptop.Send("PUT", path + "/save", {{"title", "t"}, {"content", "x"}, {"base_revision", 4}})->status,
              409);
}

TEST_P(NotesApiTest, NotesAndBytesPerUserAreBounded) {
    notes::ServerOptions options;
    // The byte limit comes first, the number of entries second: 2000 bytes and three entries.
    options.quota = {2000, 3};
    Start(options);
    NotesClient alice = Service().LoggedIn("alice");
    const auto first = alice.Create("a");
    // Folders use up places like notes do, so a, b and c fill the quota.
    const auto second = alice.Create("b", "folder");
    alice.Create("c");
    auto fourth = alice.Send("POST", "/notes", {{"title", "d"}});
    EXPECT_EQ(fourth->status, 507);
    EXPECT_EQ(ErrorOf(fourth), "quota reached: at most 3 notes and folders per user");
    EXPECT_EQ(alice.List().size(), 3u);

    ASSERT_EQ(alice.Save(first, "a", std::string(1500, 'x'))->status, 200);
    // The text alone equals the limit, so what else the user's entries hold is enough to push the
    // total over it.
    auto over = alice.Save(first, "a", std::string(2000, 'y'));  // replaces the 1500, but passes 2000 in all
    EXPECT_EQ(over->status, 507);
    EXPECT_EQ(ErrorOf(over), "quota reached: at most 2000 bytes of notes per user");
    // A refused save leaves the older text whole.
    EXPECT_EQ(json::parse(alice.Get("/notes/" + std::to_string(first) + "/content")->body).at("content"),
              std::string(1500, 'x'));
    // Another user's quota is their own, and deleting frees a place.
    EXPECT_NO_THROW(Service().LoggedIn("bob").Create("bob's"));
    ASSERT_EQ(alice.Send("DELETE", "/notes/" + std::to_string(second), nullptr)->status, 200);
    EXPECT_NO_THROW(alice.Create("d"));
}

// The most wrong passwords for one account that can reach the password check within `elapsed`: the
// five free ones, then one more after each wait of 1, 2, 4 ... s.
std::int64_t CheckedWithin(std::chrono::steady_clock::duration elapsed) {
    std::int64_t checked = 5;
    // For a burst of 3.5 s: the wait of 1 s ends at 1 s and makes 6, the wait of 2 s ends at 3 s
    // and makes 7, and the wait of 4 s would end at 7 s, which is too late. The result is 7.
    for (auto wait = std::chrono::seconds(1), waited = wait; waited <= elapsed; wait *= 2, waited += wait) ++checked;
    return checked;
}

// Wrong passwords for one account sent at once from one address, as many as an address may hold
// connections: each is refused; the free ones all reach the password check, and beyond them only those
// that the waits let through while the burst lasted. (From more addresses, more would reach the check,
// which only its own bound on checks at once holds back.)
TEST_P(NotesApiTest, LoginsSentAtOnceAreAllCountedBySlowDown) {
    // Taken from the default limits, so the burst stays at what one address may hold open even
    // when that limit changes.
    const int kAttempts = static_cast<int>(platform::ConnectionLimits{}.perAddress);
    // The codes are written straight into the table because fetching so many pictures would run
    // into the ration for one address. Each attempt gets its own token, since a code is good for
    // one try, and the expiry lies far in the future.
    for (int i = 0; i < kAttempts; ++i)
        ExecSql(Service().Database(), "INSERT INTO picture_codes VALUES ('t" + std::to_string(i) + "', '12345', " +
                                          std::to_string(std::numeric_limits<int32_t>::max()) + ")");
    // Sized beforehand, one slot for each thread. Each writes only its own element, so no lock is
    // needed as long as the vector is not resized while they run.
    std::vector<int> statuses(kAttempts);
    std::vector<std::thread> attempts;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kAttempts; ++i) {
        // The index is copied because the loop goes on changing it. The rest is captured by
        // reference and stays alive, since the threads are joined before the test returns.
        attempts.emplace_back([&, i] {
            NotesClient client = Service().Client();
            client.sourceAddress = "127.0.0.2";
            auto res = client.Send("POST", "/login",
                                   {{"username", "alice"},
                                    {"password", "guess " + std::to_string(i)},
                                    {"captcha_token", "t" + std::to_string(i)},
                                    {"captcha_code", "12345"}});
            // An attempt without a reply becomes -1, which is counted neither as 401 nor as 429
            // and so makes the sum below fall short.
            statuses[i] = res ? res->status : -1;
        });
    }
    for (auto& t : attempts) t.join();
    // Measured after the last join, so it covers the whole burst and the upper bound derived from
    // it is not too strict.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // 401 means that the password was checked; 429 means that the attempt was told to wait.
    const auto checked = std::count(statuses.begin(), statuses.end(), 401);
    const std::string seen = ::testing::PrintToString(statuses) + " in " +
                             std::to_string(std::chrono::duration<double>(elapsed).count()) + " s";
    EXPECT_EQ(checked + std::count(statuses.begin(), statuses.end(), 429), kAttempts) << seen;
    EXPECT_GE(checked, 5) << seen;
    EXPECT_LE(checked, CheckedWithin(elapsed)) << seen;
}

// Wrong passwords from one address slow the account down everywhere, but only for wrong passwords: its
// owner still gets in from another address, and getting in forgets the account's failures.
TEST_P(NotesApiTest, AnAccountsSlowDownTurnsAwayOnlyWrongPasswords) {
    NotesClient guesser = Service().Client();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(guesser.Login("alice", "guess")->status, 401);
    PostponeLoginFailures(Service().Database());
    NotesClient owner = Service().Client();
    // From a fresh address nothing but the account's own failures can slow the owner down.
    owner.sourceAddress = "127.0.0.2";
    // A wrong password during the wait gets 429, not the usual 401.
    auto typo = owner.Login("alice", "alice-pw typo");
    EXPECT_EQ(typo->status, 429);
    EXPECT_TRUE(ErrorOf(typo).starts_with("too many failed logins; try again in ")) << typo->body;
    EXPECT_GE(typo->get_header_value<uint64_t>("Retry-After"), 1u);
    // The same account, address and wait as the line before; the right password alone makes the
    // difference.
    EXPECT_EQ(owner.Login("alice", "alice-pw")->status, 200);
    // Another new address, so that no count kept for the first two plays a part. The plain 401
    // then shows that the owner's login cleared the account's failures.
    NotesClient third = Service().Client();
    third.sourceAddress = "127.0.0.3";
    EXPECT_EQ(third.Login("alice", "typo")->status, 401);
}

// Whoever knows a user's name can send logins for it with made-up picture codes, from any number of
// addresses: they count against those addresses alone, and the owner still gets in.
TEST_P(NotesApiTest, WrongPictureCodesNeverLockTheOwnerOut) {
    // Two addresses with five attempts each make ten for one name, twice the number of failures
    // that is free. If they counted against the account, it would be slowed down by now.
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
        NotesClient guesser = Service().Client();
        guesser.sourceAddress = from;
        for (int i = 0; i < 5; ++i) {
            auto res = guesser.Send(
                "POST", "/login",
                {{"username", "alice"}, {"password", "alice-pw"}, {"captcha_token", "0123"}, {"captcha_code", "1"}});
            // Name and password are right, so only the made-up picture code is refused, and the
            // fifth attempt is answered like the first.
            ASSERT_EQ(res->status, 400) << from << " " << i;
        }
    }
    EXPECT_EQ(Service().Client().Login("alice", "alice-pw")->status, 200);
}

// Ten at once, then one every three seconds: requests one after the other get at least the ten and no
// more than the time they took allows.
TEST_P(NotesApiTest, PictureCodesAreRationedPerAddress) {
    NotesClient client = Service().Client();
    const auto start = std::chrono::steady_clock::now();
    int given = 0;
    auto refused = client.Get("/captcha");
    // Stops at the first reply that is not a picture, which stays in refused for the checks below.
    // The cap of 40 ends the loop if nothing is ever refused.
    for (; refused && refused->status == 200 && given < 40; refused = client.Get("/captcha")) ++given;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(refused);
    EXPECT_GE(given, 10);
    // Dividing durations drops the remainder: after 7 s the quotient is 2, so at most 12 pictures
    // may have been given.
    EXPECT_LE(given, 10 + elapsed / std::chrono::seconds(3));
    EXPECT_EQ(refused->status, 429);
    EXPECT_TRUE(ErrorOf(refused).starts_with("too many picture codes; try again in ")) << refused->body;
    EXPECT_GE(refused->get_header_value<uint64_t>("Retry-After"), 1u);
    // As many codes are stored as pictures were given, so a refused request leaves no row behind.
    EXPECT_EQ(QueryText(Service().Database(), "SELECT count(*) FROM picture_codes"), std::to_string(given));
    NotesClient elsewhere = Service().Client();
    elsewhere.sourceAddress = "127.0.0.2";
    EXPECT_EQ(elsewhere.Get("/captcha")->status, 200);
}

// Addresses cost a guesser little, so all of them together have a budget as well: here five at once,
// then one each twelve seconds, whatever address asks.
TEST(NotesPictureCodes, AreRationedForAllAddressesTogether) {
    notes::ServerOptions options;
    // Five in a minute is one every 60 / 5 = 12 seconds, with five available at the start.
    options.pictureCodesPerMinute = 5;
    NotesServiceFixture service(options);
    const auto start = std::chrono::steady_clock::now();
    int given = 0;
    // Holds no reply until the first request in the loop fills it.
    httplib::Result refused(nullptr, httplib::Error::Unknown);
    // Each address asks only once and so stays far below its own ration of ten. A refusal can
    // therefore only come from the common budget.
    for (int a = 2; a < 40 && given < 40; ++a) {
        NotesClient client = service.Client();
        client.sourceAddress = "127.0.0." + std::to_string(a);
        refused = client.Get("/captcha");
        ASSERT_TRUE(refused);
        if (refused->status != 200) break;
        ++given;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(given, 5);
    // After 25 s the quotient is 2, which allows at most 7 pictures.
    EXPECT_LE(given, 5 + elapsed / std::chrono::seconds(12));
    EXPECT_EQ(refused->status, 429);
    EXPECT_TRUE(ErrorOf(refused).starts_with("too many picture codes; try again in ")) << refused->body;
}

TEST(NotesSqliteFile, TheDatabaseAndItsJournalsAreTheOwnersAlone) {
    NotesServiceFixture service;
    NotesClient alice = service.LoggedIn("alice");
    alice.Create("written");
    // The empty suffix is the database itself; the other two are the journal files of SQLite's
    // write-ahead mode. SQLite normally removes those when the last connection closes, so they are
    // looked at while the service is still running.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat st {};
        ASSERT_EQ(stat((service.Database() + suffix).c_str(), &st), 0) << suffix;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
    }
    // Files left readable by an older version are made private when the service opens them.
    for (const char* suffix : {"", "-wal", "-shm"}) chmod((service.Database() + suffix).c_str(), 0644);
    // Opens the files a second time while the service still holds them; opening alone must restore
    // the mode, without any write by the test.
    ASSERT_TRUE(NotesStore::Open(service.Database()).Ok());
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat st {};
        ASSERT_EQ(stat((service.Database() + suffix).c_str(), &st), 0) << suffix;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
    }
}

// The forwarded headers count only for a request from a proxy the operator named: X-Forwarded-For's
// last address, the one the proxy added (the guesser wrote the rest), and X-Forwarded-Proto's TLS.
TEST(NotesForwardedHeaders, AreBelievedOnlyFromATrustedProxy) {
    for (bool trusted : {false, true}) {
        notes::ServerOptions options;
        // Names the address the test's own clients connect from, which makes them the proxy in the
        // second round.
        if (trusted) options.trustedProxies = {"127.0.0.1"};
        NotesServiceFixture service(options);
        NotesClient guesser = service.Client();
        // The guesser's list begins with the address the other client will have and ends with a
        // different one. Reading the first entry would charge the failures to the wrong party.
        guesser.extra = {{"X-Forwarded-For", "10.0.0.2, 10.0.0.1"}};
        // Each attempt uses another name, so the failures add up for the address and not for an
        // account.
        for (int i = 0; i < 5; ++i) ASSERT_EQ(guesser.Login("name" + std::to_string(i), "guess")->status, 401);
        PostponeLoginFailures(service.Database());
        NotesClient other = service.Client();
        other.extra = {{"X-Forwarded-For", "10.0.0.2"}, {"X-Forwarded-Proto", "https"}};
        auto login = other.Login("alice", "alice-pw");
        // Untrusted, both clients count as the one address they connect from, and its five
        // failures make the other wait: 429. Trusted, the failures belong to the last forwarded
        // address, and the other client has none: 200.
        ASSERT_EQ(login->status, trusted ? 200 : 429) << trusted;
        if (trusted) {
            // With the proxy believed, the forwarded https counts as TLS, so the cookie may be
            // marked Secure, which browsers require for SameSite=None.
            EXPECT_NE(login->get_header_value("Set-Cookie").find("; Secure; SameSite=None"), std::string::npos);
        }
    }
    // Nor does a client that names TLS itself get a cookie its browser would not send back over HTTP.
    NotesServiceFixture service;
    NotesClient client = service.Client();
    client.extra = {{"X-Forwarded-Proto", "https"}};
    auto login = client.Login("alice", "alice-pw");
    ASSERT_EQ(login->status, 200);
    EXPECT_EQ(login->get_header_value("Set-Cookie").find("Secure"), std::string::npos);
}

}  // namespace
}  // namespace penvara::testing
