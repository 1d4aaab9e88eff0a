// Schema versions: a database from before versions opens as it is, a failed update changes nothing,
// and a newer schema is refused on both stores.
#include <gtest/gtest.h>

#include "notes_fixture.hpp"
#include "notes_service/notes_store.hpp"
#include "notes_service/schema.hpp"

namespace penvara::testing {
namespace {

using namespace penvara::notes;

std::string UnversionedDatabase(const TempDir& dir) {
    const std::string db = dir / "notes.sqlite3";
    ExecSql(db, ReadText(std::string(PENVARA_NOTES_TEST_DATA) + "/unversioned_schema.sql"));
    return db;
}

TEST(NotesSchema, ADatabaseFromBeforeVersionsKeepsEverything) {
    TempDir dir;
    const std::string db = UnversionedDatabase(dir);
    auto store = NotesStore::Open(db);
    ASSERT_TRUE(store.Ok()) << store.error.text;
    EXPECT_EQ(QueryText(db, "PRAGMA user_version"), std::to_string(CurrentSchemaVersion()));
    auto alice = store.value->SessionUser("token-digest", "secret-digest", 0);
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->username, "alice");
    auto plan = store.value->Content(alice->id, 2);
    EXPECT_EQ(plan.value.content, "eJzLSM3JyQcABiwCFQ==");
    EXPECT_EQ(plan.value.revision, 3);
    auto list = store.value->List(alice->id);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].parentId, 1);
    // New ids still never reuse old ones, and the tables added since work.
    EXPECT_EQ(store.value->Create(alice->id, "next", "note", std::nullopt, "2026-01-01T00:00:00.000Z").value, 3);
    EXPECT_EQ(store.value->ReserveLogin({"u alice"}, 1000, 0, [](const FailedLogins&) { return 0; }), 0);
    // Opening again finds nothing to do.
    EXPECT_TRUE(NotesStore::Open(db).Ok());
}

TEST(NotesSchema, AnUpdateThatFailsPartWayChangesNothing) {
    TempDir dir;
    const std::string db = UnversionedDatabase(dir);
    // A file from before revisions, which the first step gives a column, and a table in the way of a
    // later step: the first step's column must not stay either.
    ExecSql(db, "ALTER TABLE notes DROP COLUMN revision");
    ExecSql(db, "CREATE TABLE login_failures (other TEXT)");
    auto store = NotesStore::Open(db);
    ASSERT_FALSE(store.Ok());
    EXPECT_TRUE(store.error.text.starts_with("update the database schema: ")) << store.error.text;
    EXPECT_EQ(QueryText(db, "PRAGMA user_version"), "0");
    EXPECT_EQ(QueryText(db, "SELECT count(*) FROM pragma_table_info('notes') WHERE name = 'revision'"), "0");
    EXPECT_EQ(QueryText(db, "SELECT count(*) FROM notes"), "2");
}

class NotesSchemaStores : public ::testing::TestWithParam<Store> {};
INSTANTIATE_TEST_SUITE_P(Stores, NotesSchemaStores, ::testing::Values(Store::Sqlite, Store::Postgres), StoreName);

TEST_P(NotesSchemaStores, ANewerSchemaIsRefused) {
    SKIP_WITHOUT(GetParam());
    TempDir dir;
    const std::string db = NewDatabase(GetParam(), dir);
    ASSERT_TRUE(NotesStore::Open(db).Ok());
    ExecSql(db, GetParam() == Store::Sqlite ? "PRAGMA user_version = 99" : "UPDATE schema_version SET version = 99");
    auto store = NotesStore::Open(db);
    ASSERT_FALSE(store.Ok());
    EXPECT_EQ(store.error.text, "the database has schema version 99, newer than this program knows (" +
                                    std::to_string(CurrentSchemaVersion()) + "); use a newer penvara-notes");
}

}  // namespace
}  // namespace penvara::testing
