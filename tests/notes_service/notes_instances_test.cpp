// Two penvara-notes programs on one PostgreSQL database, as behind a load balancer: whatever one of
// them learns, the other knows.
#include <gtest/gtest.h>

#include "notes_fixture.hpp"
#include "notes_service/notes_api.hpp"

namespace penvara::testing {
namespace {

using nlohmann::json;

const std::string kProgram = PENVARA_NOTES_EXE;

json LoginBody(const std::string& user, const std::string& password,
               const std::pair<std::string, std::string>& picture) {
    return {
        {"username", user}, {"password", password}, {"captcha_token", picture.first}, {"captcha_code", picture.second}};
}

TEST(NotesInstances, TwoInstancesShareSessionsPictureCodesAndTheSlowDown) {
    SKIP_WITHOUT(Store::Postgres);
    const std::string db = NewPostgresDatabase();
    for (const char* user : {"alice", "bob"}) {
        Finished added = RunWithInput(kProgram, {"adduser", user, "--database", db}, std::string(user) + "-pw\n");
        ASSERT_EQ(added.status, 0) << added.output;
    }
    NotesProcess one(kProgram, {"--listen", "127.0.0.1:0", "--database", db});
    NotesProcess two(kProgram, {"--listen", "127.0.0.1:0", "--database", db});

    // A session made on one serves on the other, and the notes saved through either are the same.
    NotesClient onOne(one.Base(), db);
    ASSERT_EQ(onOne.Login("alice", "alice-pw")->status, 200);
    NotesClient onTwo(two.Base(), db);
    onTwo.cookie = onOne.cookie;
    onTwo.secret = onOne.secret;
    const auto id = onTwo.Create("from two");
    ASSERT_EQ(onTwo.Save(id, "from two", "saved through two")->status, 200);
    auto read = onOne.Get("/notes/" + std::to_string(id) + "/content");
    ASSERT_EQ(read->status, 200);
    EXPECT_EQ(json::parse(read->body).at("content"), "saved through two");
    EXPECT_EQ(onOne.List().size(), 1u);

    // A picture code answered on one is gone for the other.
    NotesClient bobOne(one.Base(), db), bobTwo(two.Base(), db);
    const auto picture = bobOne.Picture();
    EXPECT_EQ(bobOne.Send("POST", "/login", LoginBody("bob", "bob-pw", picture))->status, 200);
    auto replay = bobTwo.Send("POST", "/login", LoginBody("bob", "bob-pw", picture));
    EXPECT_EQ(replay->status, 400);
    EXPECT_EQ(json::parse(replay->body).at("error"), notes::kWrongPictureCode);

    // Guesses spread over both are counted together, for the name and for the address.
    for (int i = 0; i < 5; ++i) {
        NotesClient guesser(i % 2 ? one.Base() : two.Base(), db);
        guesser.sourceAddress = "127.0.0.2";
        ASSERT_EQ(guesser.Login("mallory", "guess")->status, 401) << i;
    }
    PostponeLoginFailures(db);
    for (const std::string& base : {one.Base(), two.Base()}) {
        NotesClient elsewhere(base, db);
        elsewhere.sourceAddress = "127.0.0.3";
        EXPECT_EQ(elsewhere.Login("mallory", "guess")->status, 429);
        NotesClient sameAddress(base, db);
        sameAddress.sourceAddress = "127.0.0.2";
        EXPECT_EQ(sameAddress.Login("alice", "alice-pw")->status, 429);
    }

    // Logging out on two ends the session on one as well.
    ASSERT_EQ(onTwo.Send("POST", "/logout", json::object())->status, 200);
    EXPECT_EQ(onOne.Get("/me")->status, 401);
}

}  // namespace
}  // namespace penvara::testing
