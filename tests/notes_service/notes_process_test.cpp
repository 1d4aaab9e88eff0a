// The real penvara-notes program: adding users, serving over TLS, and surviving a kill mid-write.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "notes_fixture.hpp"
#include "notes_service/add_user.hpp"
#include "notes_service/secrets.hpp"
#include "platform/process.hpp"

namespace penvara::testing {
namespace {

using nlohmann::json;

const std::string kProgram = PENVARA_NOTES_EXE;

TEST(NotesProgram, AddUserTakesThePasswordFromStandardInput) {
    TempDir dir;
    const std::string db = dir / "notes.sqlite3";
    Finished added = RunWithInput(kProgram, {"adduser", "carol", "--database", db}, "carol's pass phrase\n");
    EXPECT_EQ(added.status, 0) << added.output;
    EXPECT_EQ(added.output, "user carol added\n");
    const std::string hash = QueryText(db, "SELECT password_hash FROM users WHERE username = 'carol'");
    EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
    EXPECT_TRUE(notes::PasswordMatches(hash, "carol's pass phrase"));
    EXPECT_FALSE(notes::PasswordMatches(hash, "carol's pass phrase\n"));

    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string error;
    };
    for (const Case& c :
         {Case{{"adduser", "carol", "--database", db}, "other\n", "user already exists: carol"},
          Case{{"adduser", "dave", "--database", db}, "\n", "password must not be empty"},
          Case{{"adduser", "with\ttab", "--database", db}, "pw\n", "invalid user name: contains a control character"},
          Case{{"adduser"}, "", "adduser needs a user name"}}) {
        Finished f = RunWithInput(kProgram, c.args, c.input);
        EXPECT_NE(f.status, 0);
        EXPECT_NE(f.output.find("penvara-notes: " + c.error + "\n"), std::string::npos) << f.output;
    }
    EXPECT_EQ(QueryText(db, "SELECT count(*) FROM users"), "1");
}

TEST(NotesProgram, ServesHttpsWithTheGivenCertificate) {
    TempDir dir;
    const std::string db = dir / "notes.sqlite3", cert = dir / "cert.pem", key = dir / "key.pem";
    auto openssl = platform::LookPath("openssl");
    ASSERT_TRUE(openssl.Ok()) << openssl.error.text;
    auto made = platform::RunCaptured(
        openssl.value, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_TRUE(made.Ok()) << made.error.text << made.output;
    ASSERT_FALSE(notes::AddUser(db, "alice", "alice-pw"));

    NotesProcess service(kProgram, {"--listen", "127.0.0.1:0", "--database", db, "--tls-cert", cert, "--tls-key", key});
    ASSERT_TRUE(service.Base().starts_with("https://127.0.0.1:")) << service.Base();
    NotesClient alice(service.Base(), db);
    alice.caCertPath = cert;
    alice.origin = "penvara://app";
    auto login = alice.Login("alice", "alice-pw");
    ASSERT_TRUE(login) << httplib::to_string(login.error());
    ASSERT_EQ(login->status, 200);
    EXPECT_NE(login->get_header_value("Set-Cookie").find("; Secure; SameSite=None"), std::string::npos);
    EXPECT_EQ(json::parse(alice.Get("/me")->body).at("username"), "alice");

    httplib::Client plain("http://" + service.Base().substr(8));
    plain.set_read_timeout(5);
    EXPECT_FALSE(plain.Get("/cfapi/captcha")) << "answered plain HTTP on the TLS port";

    Finished refused =
        RunWithInput(kProgram, {"--listen", "127.0.0.1:0", "--database", db, "--tls-cert", key, "--tls-key", cert}, "");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("penvara-notes: cannot use the TLS certificate"), std::string::npos)
        << refused.output;
}

// Several writers save their notes over and over; the service is killed with SIGKILL in the middle. Every
// save that was answered must be in the database afterwards (or the one after it, which was on its way).
TEST(NotesProgram, AKillDuringAStreamOfSavesLosesNoAnsweredSave) {
    TempDir dir;
    const std::string db = dir / "notes.sqlite3";
    ASSERT_FALSE(notes::AddUser(db, "alice", "alice-pw"));
    auto service =
        std::make_unique<NotesProcess>(kProgram, std::vector<std::string>{"--listen", "127.0.0.1:0", "--database", db});
    NotesClient alice(service->Base(), db);
    ASSERT_EQ(alice.Login("alice", "alice-pw")->status, 200);

    constexpr int kWriters = 4;
    std::vector<std::int64_t> ids;
    std::vector<std::atomic<int>> answered(kWriters);
    for (int w = 0; w < kWriters; ++w) ids.push_back(alice.Create("note " + std::to_string(w)));
    const std::string padding(20000, 'p');
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            NotesClient writer = alice;
            std::int64_t revision = 1;
            for (int version = 1;; ++version) {
                auto res = writer.Send("PUT", "/notes/" + std::to_string(ids[w]) + "/save",
                                       {{"title", "v"},
                                        {"content", std::to_string(version) + ":" + padding},
                                        {"base_revision", revision}});
                if (!res || res->status != 200) return;
                revision = json::parse(res->body).at("revision").get<std::int64_t>();
                answered[w] = version;
            }
        });
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answered[kWriters - 1] < 20 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    service->Kill();
    for (auto& t : writers) t.join();

    EXPECT_EQ(QueryText(db, "PRAGMA integrity_check"), "ok");
    for (int w = 0; w < kWriters; ++w) {
        ASSERT_GT(answered[w], 0) << "writer " << w << " never got a save through";
        const std::string content = QueryText(db, "SELECT content FROM notes WHERE id = " + std::to_string(ids[w]));
        const int stored = std::stoi(content.substr(0, content.find(':')));
        EXPECT_TRUE(stored == answered[w] || stored == answered[w] + 1)
            << "writer " << w << ": answered " << answered[w] << ", stored " << stored;
    }

    // The service opens the database again and serves what was saved.
    service =
        std::make_unique<NotesProcess>(kProgram, std::vector<std::string>{"--listen", "127.0.0.1:0", "--database", db});
    NotesClient again(service->Base(), db);
    ASSERT_EQ(again.Login("alice", "alice-pw")->status, 200);
    EXPECT_EQ(again.List().size(), static_cast<size_t>(kWriters));
}

}  // namespace
}  // namespace penvara::testing
