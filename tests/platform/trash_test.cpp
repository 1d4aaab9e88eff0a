// The desktop trash: items and their info files in the home trash, names on collision, and the choice of
// trash folder at the top of another mount (tested on a temporary folder standing for that top).
#include "platform/trash.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "support/temp_home.hpp"

namespace penvara::platform {
namespace {

namespace fs = std::filesystem;
using penvara::testing::ReadText;
using penvara::testing::TempDir;
using penvara::testing::TempHome;
using penvara::testing::WriteText;

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    // For a missing path lstat leaves the zeroed struct alone, so the mode reads as 0 and the
    // comparison fails.
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class HomeTrashTest : public ::testing::Test {
protected:
    // Cutting the six characters of "/Trash" leaves the data folder, for example <home>/data,
    // below which the trash is expected. It is set before each test, as every test has a home of
    // its own.
    void SetUp() override { setenv("XDG_DATA_HOME", Trash().substr(0, Trash().size() - 6).c_str(), 1); }
    std::string Trash() const { return home / "data/Trash"; }

    TempHome home;
    TempDir ws;
};

TEST_F(HomeTrashTest, MovesItemAndRecordsWhereItCameFrom) {
    // The name brings together a space, a percent sign and a letter outside ASCII, the characters
    // that need encoding in the info file.
    const std::string doc = ws / "my notes/a b%ü.md";
    fs::create_directories(ws / "my notes");
    WriteText(doc, "text");
    ASSERT_TRUE(MoveToTrash(doc).Ok());
    EXPECT_FALSE(fs::exists(doc));
    EXPECT_EQ(ReadText(Trash() + "/files/a b%ü.md"), "text");
    const std::string info = ReadText(Trash() + "/info/a b%ü.md.trashinfo");
    // A space becomes %20, the percent sign %25 and ü its two UTF-8 bytes, %C3%BC. Slashes stay as
    // they are, and the name in the trash itself is not encoded.
    const std::string encoded = ws.Str() + "/my%20notes/a%20b%25%C3%BC.md";
    // regex_match has to cover the whole text, so an extra line or a different order fails.
    EXPECT_TRUE(std::regex_match(info, std::regex("\\[Trash Info\\]\nPath=" + encoded +
                                                  "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << info;
    for (const char* sub : {"", "/files", "/info"}) EXPECT_EQ(ModeOf(Trash() + sub), 0700u) << sub;
    EXPECT_EQ(ModeOf(Trash() + "/info/a b%ü.md.trashinfo"), 0600u);
}

TEST_F(HomeTrashTest, TakesAFreeNameWhenTheTrashHoldsOneAlready) {
    // Each move takes same.md away, so the next round can write it anew. The first keeps its name
    // and the later ones get .2 and .3.
    for (const char* text : {"one", "two", "three"}) {
        WriteText(ws / "same.md", text);
        ASSERT_TRUE(MoveToTrash(ws / "same.md").Ok());
    }
    EXPECT_EQ(ReadText(Trash() + "/files/same.md"), "one");
    EXPECT_EQ(ReadText(Trash() + "/files/same.md.2"), "two");
    EXPECT_EQ(ReadText(Trash() + "/files/same.md.3"), "three");
    EXPECT_TRUE(fs::exists(Trash() + "/info/same.md.3.trashinfo"));
    // An item left in "files" without its info still blocks its name.
    WriteText(Trash() + "/files/stray.md", "old");
    WriteText(ws / "stray.md", "new");
    ASSERT_TRUE(MoveToTrash(ws / "stray.md").Ok());
    EXPECT_EQ(ReadText(Trash() + "/files/stray.md"), "old");
    EXPECT_EQ(ReadText(Trash() + "/files/stray.md.2"), "new");
    // An info file under this name would describe the old item with the new one's origin.
    EXPECT_FALSE(fs::exists(Trash() + "/info/stray.md.trashinfo"));
}

TEST_F(HomeTrashTest, MovesFoldersWholeAndLinksThemselves) {
    fs::create_directories(ws / "tree/sub");
    WriteText(ws / "tree/sub/c.md", "c");
    fs::create_directory_symlink(ws / "tree", ws / "link");
    // With the slash at the end, a path lookup would follow the link to the folder. The link
    // itself must move, and the tree it points to must stay.
    ASSERT_TRUE(MoveToTrash(ws / "link/").Ok());
    EXPECT_TRUE(fs::is_symlink(Trash() + "/files/link"));
    EXPECT_TRUE(fs::exists(ws / "tree/sub/c.md"));
    ASSERT_TRUE(MoveToTrash(ws / "tree").Ok());
    EXPECT_EQ(ReadText(Trash() + "/files/tree/sub/c.md"), "c");
    EXPECT_FALSE(fs::exists(ws / "tree"));
}

TEST_F(HomeTrashTest, MissingItemLeavesNoInfoBehind) {
    const std::string missing = ws / "missing.md";
    // The whole text is compared, so the error must name the path as it was given.
    EXPECT_EQ(MoveToTrash(missing).text, "lstat " + missing + ": no such file or directory");
    EXPECT_FALSE(fs::exists(Trash() + "/info/missing.md.trashinfo"));
}

TEST(TopdirTrashTest, ChoosesTheSharedStickyFolderElseItsOwn) {
    const unsigned uid = getuid();
    const std::string id = std::to_string(uid);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing and get the
        // folder as an argument.
        void (*prepare)(const std::string& top);
        std::string expected;  // below top
    };
    const Case cases[] = {
        {"no .Trash", [](const std::string&) {}, ".Trash-" + id},
        {"sticky .Trash",
         [](const std::string& top) {
             fs::create_directory(top + "/.Trash");
             // The mode is set in a second step because create_directory does not give the sticky
             // bit. That bit is what separates this case from the next one.
             chmod((top + "/.Trash").c_str(), 01777);
         },
         ".Trash/" + id},
        {".Trash without the sticky bit", [](const std::string& top) { fs::create_directory(top + "/.Trash"); },
         ".Trash-" + id},
        {".Trash a link to a sticky folder",
         [](const std::string& top) {
             fs::create_directory(top + "/elsewhere");
             chmod((top + "/elsewhere").c_str(), 01777);
             // Following the link would find a sticky folder and accept it, so this case fails
             // unless the link itself is examined.
             fs::create_directory_symlink(top + "/elsewhere", top + "/.Trash");
         },
         ".Trash-" + id},
    };
    for (const Case& c : cases) {
        // A new top for each case keeps one case's .Trash from deciding the next.
        TempDir top;
        c.prepare(top.Str());
        auto trash = TopdirTrash(top.Str(), uid);
        ASSERT_TRUE(trash.Ok()) << c.name << ": " << trash.error.text;
        EXPECT_EQ(trash.value, top / c.expected) << c.name;
        EXPECT_EQ(ModeOf(trash.value), 0700u) << c.name;
    }
}

TEST(TopdirTrashTest, RefusesALinkInPlaceOfItsOwnFolder) {
    TempDir top, elsewhere;
    // There is no .Trash here, so the choice falls on .Trash-<uid>, the very name the link
    // occupies. Accepting it would send trashed items to wherever the link points.
    fs::create_directory_symlink(elsewhere.Path(), top / (".Trash-" + std::to_string(getuid())));
    EXPECT_FALSE(TopdirTrash(top.Str(), getuid()).Ok());
}

TEST(TopdirTrashTest, RecordsThePathBelowTheTop) {
    TempDir top;
    fs::create_directories(top / "docs");
    WriteText(top / "docs/a.md", "a");
    auto trash = TopdirTrash(top.Str(), getuid());
    ASSERT_TRUE(trash.Ok());
    // The last argument is the path to be recorded, separate from the one that is moved.
    ASSERT_TRUE(MoveIntoTrashDir(trash.value, top / "docs/a.md", "docs/a.md").Ok());
    EXPECT_EQ(ReadText(trash.value + "/files/a.md"), "a");
    // The line feeds on both sides make this a match of the full line, so an absolute path ending
    // in docs/a.md would not pass.
    EXPECT_NE(ReadText(trash.value + "/info/a.md.trashinfo").find("\nPath=docs/a.md\n"), std::string::npos);
}

}  // namespace
}  // namespace penvara::platform
