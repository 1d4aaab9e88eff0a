/*
 * Checks the two folder listings, ListDir for all files and ListDirDocMode for documents, images
 * and the folders that lead to documents. Each test builds a small tree in the workspace, lists it
 * and compares the names in order, so filtering and sorting are checked together. Both listings
 * report a result with nothing in it as an absent value and keep errors for folders they cannot
 * open.
 */
#include <stdlib.h>
#include <sys/time.h>

#include <map>

#include "filemanager/fixture.hpp"

namespace penvara::testing {
namespace {

namespace fs = std::filesystem;

using ListingTest = FileManagerTest;

// A listing with no entries holds no value, so value_or supplies an empty vector to loop over. A
// failed listing would look the same here, which is why the tests check Ok first.
std::vector<std::string> Names(const Listing& listing) {
    std::vector<std::string> names;
    for (const auto& e : listing.value_or(std::vector<FileEntry>{})) names.push_back(e.name);
    return names;
}

TEST_F(ListingTest, AllFilesListingLeavesOutHiddenSkippedAndExecutables) {
    // The skip list compares case exactly: node_modules and ThirdParty are left out, Node_Modules
    // and thirdparty stay. Creating both spellings needs a file system that tells case apart.
    for (const char* folder :
         {"node_modules", "Node_Modules", ".git", ".vscode", "build", "ThirdParty", "thirdparty", "docs"})
        fs::create_directories(ws / folder);
    // The skip list is for folders: files of those names stay.
    for (const char* file : {".env", "Setup.EXE", "notes.txt", "Photo.JPG", "README", "archive.tar.gz", "odd.", "test"})
        Put(file);

    auto listing = fm.ListDir(ws.Str());
    ASSERT_TRUE(listing.Ok()) << listing.error.text;
    // Setup.EXE is missing because, unlike folder names, the extension of an executable is matched
    // in any case.
    EXPECT_EQ(Names(listing.value), (std::vector<std::string>{"docs", "Node_Modules", "thirdparty", "archive.tar.gz",
                                                              "notes.txt", "odd.", "Photo.JPG", "README", "test"}));
    // The extension runs from the last dot and is lower-cased, so "odd." gives a lone dot. Looking
    // up a name missing from the map also yields "", so the checks for README and docs rely on the
    // list of names above.
    std::map<std::string, std::string> ext;
    for (const auto& e : *listing.value) ext[e.name] = e.extension;
    EXPECT_EQ(ext["Photo.JPG"], ".jpg");
    EXPECT_EQ(ext["README"], "");
    EXPECT_EQ(ext["archive.tar.gz"], ".gz");
    EXPECT_EQ(ext["odd."], ".");
    EXPECT_EQ(ext["docs"], "");
}

TEST_F(ListingTest, DocModeKeepsDocumentsImagesAndFoldersLeadingToDocuments) {
    Put("only_images/a.png");
    Put("deep/a/b/Note.MD", "# deep");
    Put("under_test/test/x.md");
    Put("under_hidden/.notes/x.md");
    Put("under_imgs/imgs/x.md");  // only the Markdown walk skips "imgs"; listings do not
    Put("node_modules/x.md");
    Put("empty_sub/nothing/here.txt");
    for (const char* file : {"notes.txt", "a.md", "b.markdown", "c.PNG", "d.svg", ".e.md", "f.exe"}) Put(file);

    auto listing = fm.ListDirDocMode(ws.Str());
    ASSERT_TRUE(listing.Ok()) << listing.error.text;
    // only_images goes because an image does not make a folder worth showing, although c.PNG
    // itself is listed. Documents below a test folder or a hidden one do not count either, while
    // Note.MD counts three levels down and in upper case.
    EXPECT_EQ(Names(listing.value),
              (std::vector<std::string>{"deep", "under_imgs", "a.md", "b.markdown", "c.PNG", "d.svg"}));
}

TEST_F(ListingTest, SortsFoldersFirstThenByLowerCasedNameBytes) {
    // Each folder gets a document so that document mode keeps it and one expected list serves both
    // listings.
    for (const char* folder : {"b", "A", "c"}) Put(std::string(folder) + "/x.md");
    // "Ébc" lower-cases to "ébc", which follows "éa"; both follow every ASCII name.
    for (const char* file : {"Zeta.md", "alpha.md", "9.md", "10.md", "Ébc.md", "éa.md"}) Put(file);

    for (auto list : {&FileManager::ListDir, &FileManager::ListDirDocMode}) {
        auto listing = (fm.*list)(ws.Str());
        ASSERT_TRUE(listing.Ok());
        // Digits sort as characters, so 10.md comes before 9.md. Without lower-casing, É (bytes C3
        // 89) would come before é (C3 A9), and Ébc.md would wrongly precede éa.md.
        EXPECT_EQ(Names(listing.value),
                  (std::vector<std::string>{"A", "b", "c", "10.md", "9.md", "alpha.md", "Zeta.md", "éa.md", "Ébc.md"}));
    }
}

TEST_F(ListingTest, EntriesCarryPathSizeAndLocalTime) {
    const std::string file = Put("sub/note.md", "12345");
    const timeval times[2] = {{1700000000, 0}, {1700000000, 0}};  // 2023-11-14T22:13:20Z
    ASSERT_EQ(utimes(file.c_str(), times), 0);
    const char* oldTz = getenv("TZ");
    // Copied now because setenv may invalidate the pointer from getenv. Later oldTz is only tested
    // for null, to tell an unset variable from an empty one.
    std::string saved = oldTz ? oldTz : "";

    struct Case {
        const char* tz;
        const char* modTime;
    };
    // POSIX zone strings count westward, so IST-5:30 lies east of UTC: 22:13:20 plus 5:30 is
    // 03:43:20 on the next day. A zero offset is written as Z.
    for (const Case& c : {Case{"UTC0", "2023-11-14T22:13:20Z"}, Case{"IST-5:30", "2023-11-15T03:43:20+05:30"},
                          Case{"BRT3", "2023-11-14T19:13:20-03:00"}}) {
        setenv("TZ", c.tz, 1);
        // Makes the C library read the changed TZ before the listing formats its times.
        tzset();
        auto listing = fm.ListDir(ws / "sub");
        ASSERT_TRUE(listing.Ok());
        ASSERT_EQ(listing.value->size(), 1u);
        EXPECT_EQ(listing.value->front(), (FileEntry{"note.md", ws / "sub/note.md", false, 5, c.modTime, ".md"}));
    }
    oldTz ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
}

TEST_F(ListingTest, EmptyListingsAreAbsentAndUnreadableFoldersFail) {
    fs::create_directories(ws / "empty");
    Put("hidden_only/.x");
    for (const char* folder : {"empty", "hidden_only"}) {
        for (auto list : {&FileManager::ListDir, &FileManager::ListDirDocMode}) {
            // One folder holds nothing and the other only a hidden file; what counts is that no
            // entry is left after filtering.
            auto listing = (fm.*list)(ws / folder);
            ASSERT_TRUE(listing.Ok());
            EXPECT_FALSE(listing.value.has_value()) << folder;
        }
    }
    const std::string missing = ws / "missing";
    EXPECT_EQ(fm.ListDir(missing).error.text, "open " + missing + ": no such file or directory");
    EXPECT_EQ(fm.ListDirDocMode(missing).error.text, "open " + missing + ": no such file or directory");
}

TEST_F(ListingTest, LinksCountAsWhatTheyNameAndBrokenLinksAreDropped) {
    Put("real/x.md");
    fs::create_directory_symlink(ws / "real", ws / "linked");
    fs::create_symlink(ws / "nowhere", ws / "broken.md");
    fs::create_directory_symlink(ws.Path(), ws / "real/loop");  // a cycle the document check must not follow

    auto listing = fm.ListDir(ws.Str());
    ASSERT_TRUE(listing.Ok());
    // broken.md is dropped although its name ends like a document, since there is no target to
    // describe.
    EXPECT_EQ(Names(listing.value), (std::vector<std::string>{"linked", "real"}));
    // The first entry is "linked", and it counts as a folder because its target is one.
    EXPECT_TRUE(listing.value->front().isDir);
    auto docs = fm.ListDirDocMode(ws.Str());
    ASSERT_TRUE(docs.Ok());
    // In document mode the linked folder stays too, because x.md is found through it.
    EXPECT_EQ(Names(docs.value), (std::vector<std::string>{"linked", "real"}));
}

}  // namespace
}  // namespace penvara::testing
