/*
 * Tests how the image index, a JSON list kept in the workspace's image folder, follows the links
 * in Markdown documents. A rescan reads the documents and recounts, a merge takes the links of one
 * text and adds records or titles without recounting, and the deleting calls remove files together
 * with their records. Tests seed the index with SaveIndex, run an operation and read the outcome
 * with Index. Later ones overlap these operations, by threads or by a hook in the middle of a
 * rescan, to show that no record, count or image gets lost.
 */
#include <atomic>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "filemanager/fixture.hpp"
#include "filemanager/images_index.hpp"
#include "system/system.hpp"

#include <nlohmann/json.hpp>

namespace penvara::testing {
namespace {

namespace fs = std::filesystem;

std::string Link(const std::string& name, const std::string& title = "") {
    return "![" + title + "](http://localhost:10751/" + name + ")";
}

// Sets a workspace and makes the image folder before each test, since the index helpers read and
// write inside that folder.
class ImageRefsTest : public FileManagerTest {
protected:
    // This override replaces the fixture's own set-up, so that one has to be called by hand.
    void SetUp() override {
        FileManagerTest::SetUp();
        UseWorkspace();
        fs::create_directories(Imgs());
    }
    // Parses the file anew at each call, so a list taken before an operation does not change with
    // it.
    ImagesIndex Index() { return ParseImagesIndex(ReadText(Imgs(kImagesIndexName))); }
    // Writes the file without going through the manager, so a test can start from names and counts
    // that no scan would have produced.
    void SaveIndex(const std::vector<ImageRecord>& records) {
        WriteText(Imgs(kImagesIndexName), FormatImagesIndex({records}));
    }
};

// Takes whole seconds with Z or a numeric offset, such as 2020-01-02T03:04:05Z or the same time
// ending in +08:00.
const std::regex kLocalTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))");

TEST_F(ImageRefsTest, RescanCountsEveryLinkAndKeepsTheFirstTitleInWalkOrder) {
    // Five bytes each, so a size taken from the file can be told from the size of 1 seeded below.
    for (const char* img : {"one.png", "two.png", "unused.png", "notes.txt", "backup.JSON", ".one.png.tmp1234"})
        Put(std::string("imgs/") + img, "12345");
    // one.png is linked twice here, once in m/deep.markdown and once in z.md, which makes 4. The
    // links here have no title, so the first title met is "Deep", ahead of "Zed".
    Put("a.md", Link("one.png") + " and " + Link("one.png") + Link("two.png", "Two"));
    Put("m/deep.markdown", Link("one.png", "Deep") + Link("nofile.png", "X"));  // "m" comes before "z.md"
    Put("z.md", Link("one.png", "Zed") + " ![](http://127.0.0.1:10751/two.png) ![](http://localhost:8080/two.png)");
    // Every one of these links unused.png, so reading any of them by mistake would lift its count
    // above 0.
    for (const char* ignored :
         {"test/t.md", "imgs/i.md", "node_modules/n.md", ".hidden/h.md", "x/build/b.md", ".h.md", "plain.txt"})
        Put(ignored, Link("unused.png", "Ignored"));
    // Fields are name, title, count, size and date. unused.png has a stale title, count and size
    // but a date to be kept; gone.png has no file and must drop out.
    SaveIndex(
        {{"unused.png", "old title", 7, 1, "2020-01-02T03:04:05Z"}, {"gone.png", "", 1, 1, "2020-01-01T00:00:00Z"}});

    auto scanned = fm.ScanAllImageRefs();
    ASSERT_TRUE(scanned.Ok()) << scanned.error.text;
    EXPECT_EQ(scanned.value, ReadText(Imgs(kImagesIndexName))) << "the text returned is the text written";
    auto records = Index().images;
    ASSERT_EQ(records.size(), 5u)
        << "one.png, two.png, unused.png, notes.txt and i.md; not backup.JSON nor a temporary file";
    EXPECT_EQ(records[0].fileName, "one.png");
    EXPECT_EQ(records[0].refCount, 4);
    EXPECT_EQ(records[0].title, "Deep");
    EXPECT_EQ(records[0].size, 5);
    EXPECT_EQ(records[1].fileName, "two.png");
    EXPECT_EQ(records[1].refCount, 1);
    EXPECT_EQ(records[1].title, "Two");
    // The first two records are checked by position. The other three share a count of 0 and are
    // looked up by name, which leaves their order open.
    std::map<std::string, ImageRecord> byName;
    for (const auto& r : records) byName[r.fileName] = r;
    // Title, count and size are worked out afresh, while the date comes over from the old record.
    EXPECT_EQ(byName["unused.png"], (ImageRecord{"unused.png", "", 0, 5, "2020-01-02T03:04:05Z"}));
    EXPECT_EQ(byName["notes.txt"].refCount, 0) << "any file but a .json one is an image here";
    EXPECT_EQ(byName["i.md"].refCount, 0) << "documents inside the image folder are not read";
    EXPECT_TRUE(std::regex_match(byName["notes.txt"].addedAt, kLocalTime)) << byName["notes.txt"].addedAt;
    EXPECT_TRUE(std::regex_match(records[0].addedAt, kLocalTime));
}

TEST_F(ImageRefsTest, RescanOfAnEmptyImageFolderWritesNull) {
    // In a rescan a link alone makes no record: nofile.png has no file and gone.png has none
    // either, so the list ends empty and is written as null.
    Put("a.md", Link("nofile.png"));
    SaveIndex({{"gone.png", "", 1, 1, ""}});
    auto scanned = fm.ScanAllImageRefs();
    ASSERT_TRUE(scanned.Ok());
    EXPECT_EQ(scanned.value, "{\n  \"images\": null\n}");
    EXPECT_EQ(ReadText(Imgs(kImagesIndexName)), scanned.value);

    fs::remove_all(Imgs());
    EXPECT_EQ(fm.ScanAllImageRefs().error.text.rfind("open " + Imgs(kImagesIndexName), 0), 0u)
        << "without the folder the write fails with the system's text";
}

TEST_F(ImageRefsTest, MergeAddsNewImagesOnceAndNeverRecounts) {
    Put("imgs/new.png", "1234");
    // known.png has a count of 5 and a size of 9 but no file, so a recount or a fresh look at the
    // disk would show.
    SaveIndex({{"known.png", "Old", 5, 9, "2020-01-01T00:00:00Z"}});
    const std::string doc = Link("new.png") + Link("new.png", "Fig") + Link("known.png") + Link("known.png", "First") +
                            Link("known.png", "Last") + Link("ghost.png", "G");
    ASSERT_TRUE(fm.ScanFileImageRefs(ws / "doc.md", doc).Ok());
    auto records = Index().images;
    ASSERT_EQ(records.size(), 3u);
    // For a record already present only the title changes, to the last one in the text.
    EXPECT_EQ(records[0], (ImageRecord{"known.png", "Last", 5, 9, "2020-01-01T00:00:00Z"}));
    EXPECT_EQ(records[1].fileName, "new.png");
    // The first link to new.png has no title, and that does not settle the matter: "Fig" from the
    // second link is taken. Two links still give a count of 1.
    EXPECT_EQ(records[1].title, "Fig");
    EXPECT_EQ(records[1].refCount, 1);
    EXPECT_EQ(records[1].size, 4);
    EXPECT_TRUE(std::regex_match(records[1].addedAt, kLocalTime));
    EXPECT_EQ(records[2].size, 0) << "no file of that name";

    ASSERT_TRUE(fm.ScanFileImageRefs(ws / "doc.md", doc + doc).Ok());
    EXPECT_EQ(Index().images[1].refCount, 1) << "a further link changes no count";
}

TEST_F(ImageRefsTest, MergeWritesTheListBackInTheFormItWasRead) {
    // The links are taken from the text passed in, so no document has to exist and the path may be
    // empty.
    ASSERT_TRUE(fm.ScanFileImageRefs("", "no links").Ok());
    EXPECT_EQ(ReadText(Imgs(kImagesIndexName)), "{\n  \"images\": []\n}") << "a missing index";
    // Null and an empty list are kept apart: null comes back as null, whereas the missing index
    // above became [].
    WriteText(Imgs(kImagesIndexName), R"({"images":null})");
    ASSERT_TRUE(fm.ScanFileImageRefs("", "no links").Ok());
    EXPECT_EQ(ReadText(Imgs(kImagesIndexName)), "{\n  \"images\": null\n}");
    // An index that cannot be parsed does not fail the merge; it is replaced, and the single link
    // gives a single record.
    WriteText(Imgs(kImagesIndexName), "{ damaged");
    ASSERT_TRUE(fm.ScanFileImageRefs("", Link("a.png")).Ok());
    EXPECT_EQ(Index().images.size(), 1u);

    // Without a workspace a merge quietly succeeds, unlike the operations in
    // EveryOperationNeedsAWorkspace, which report an error.
    FileManager noWorkspace{log, server};
    EXPECT_TRUE(noWorkspace.ScanFileImageRefs("", Link("a.png")).Ok());
}

TEST_F(ImageRefsTest, DeleteImageRemovesFileAndRecordAndRefusesPaths) {
    Put("imgs/a.png", "A");
    Put("imgs/b.png", "B");
    Put("outside.png", "keep");
    // A.png has a record but no file. It shows that names compare with case and, at the end, that
    // a record can be deleted when there is no file to go with it.
    SaveIndex({{"a.png", "", 1, 1, ""}, {"b.png", "", 0, 1, ""}, {"A.png", "", 0, 1, ""}});

    ASSERT_TRUE(fm.DeleteImage("a.png").Ok());
    EXPECT_FALSE(fs::exists(Imgs("a.png")));
    auto records = Index().images;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].fileName, "b.png");
    EXPECT_EQ(records[1].fileName, "A.png") << "names compare with case";

    // With neither file nor record the call succeeds and must leave the index unchanged to the
    // byte.
    const std::string before = ReadText(Imgs(kImagesIndexName));
    ASSERT_TRUE(fm.DeleteImage("neither.png").Ok());
    EXPECT_EQ(ReadText(Imgs(kImagesIndexName)), before);

    // Both kinds of separator, the two dot names and the empty name are refused; the two files
    // checked afterwards prove that nothing was removed on the way.
    for (const char* name : {"..\\outside.png", "../outside.png", "sub/b.png", "..", ".", ""}) {
        EXPECT_EQ(fm.DeleteImage(name).text, std::string("invalid image name: ") + name);
    }
    EXPECT_TRUE(fs::exists(ws / "outside.png"));
    EXPECT_TRUE(fs::exists(Imgs("b.png")));

    ASSERT_TRUE(fm.DeleteImage("b.png").Ok());
    ASSERT_TRUE(fm.DeleteImage("A.png").Ok());
    EXPECT_EQ(ReadText(Imgs(kImagesIndexName)), "{\n  \"images\": null\n}");
}

TEST_F(ImageRefsTest, DeleteUnreferencedTrustsTheStoredCounts) {
    Put("imgs/zero.png", "0");
    Put("imgs/used.png", "1");
    Put("imgs/unlisted.png", "?");
    Put("outside.png", "keep");
    SaveIndex({{"gone1.png", "", 0, 1, ""},
               {"zero.png", "", 0, 1, ""},
               {"used.png", "", 2, 1, ""},
               {"../outside.png", "", 0, 1, ""},
               {"gone2.png", "", 0, 1, ""}});
    auto deleted = fm.DeleteUnreferencedImages();
    ASSERT_TRUE(deleted.Ok()) << deleted.error.text;
    // gone1.png, zero.png and gone2.png make three: a record with a count of 0 is counted as
    // deleted even when its file is missing.
    EXPECT_EQ(deleted.value, 3);
    EXPECT_FALSE(fs::exists(Imgs("zero.png")));
    EXPECT_TRUE(fs::exists(Imgs("used.png")));
    EXPECT_TRUE(fs::exists(Imgs("unlisted.png"))) << "files without a record are never deleted";
    EXPECT_TRUE(fs::exists(ws / "outside.png"));
    std::vector<std::string> left;
    for (const auto& r : Index().images) left.push_back(r.fileName);
    // The record that leads out of the image folder is neither followed nor dropped, though its
    // count is 0.
    EXPECT_EQ(left, (std::vector<std::string>{"used.png", "../outside.png"}));

    SaveIndex({{"gone.png", "", 0, 1, ""}});
    EXPECT_EQ(fm.DeleteUnreferencedImages().value, 1);
    EXPECT_EQ(ReadText(Imgs(kImagesIndexName)), "{\n  \"images\": null\n}");
}

TEST_F(ImageRefsTest, EveryOperationNeedsAWorkspace) {
    // A second manager is needed, as the fixture's own was given a workspace in SetUp.
    FileManager none{log, server};
    EXPECT_EQ(none.ScanAllImageRefs().error.text, "workspace not set");
    EXPECT_EQ(none.DeleteImage("a.png").text, "workspace not set");
    EXPECT_EQ(none.DeleteUnreferencedImages().error.text, "workspace not set");
}

TEST_F(ImageRefsTest, OverlappingMergesAndRescansLoseNoRecord) {
    // 8 writers with 12 images each make 96 distinct names, so the number of names at the end
    // shows any record lost.
    constexpr int kWriters = 8, kImagesEach = 12;
    // Counts the writers still at work. The rescanning and reading threads loop until it reaches 0
    // and so overlap the writing.
    std::atomic<int> writing{kWriters};
    std::atomic<int> unreadable{0};
    std::vector<std::thread> threads;
    // Each writer pastes an image and saves a document linking it, as the editor does.
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kImagesEach; ++i) {
                const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i) + ".png";
                // The image has to exist before its link is merged: a rescan drops records without
                // a file, so in the other order it could rightly remove this one.
                Put("imgs/" + name, "x");
                EXPECT_TRUE(fm.ScanFileImageRefs("", Link(name, "saved")).Ok());
            }
            --writing;
        });
    }
    // Gallery refreshes meanwhile, and readers that must never see a half-written index.
    threads.emplace_back([&] {
        while (writing > 0) EXPECT_TRUE(fm.ScanAllImageRefs().Ok());
    });
    threads.emplace_back([&] {
        while (writing > 0) {
            // Parsing with exceptions turned off gives a discarded value for broken text, which is
            // how a half-written index would show itself.
            auto text = fm.ReadImagesIndex();
            if (!text.Ok() || nlohmann::json::parse(text.value, nullptr, false).is_discarded()) ++unreadable;
        }
    });
    for (auto& t : threads) t.join();

    std::set<std::string> names;
    for (const auto& r : Index().images) names.insert(r.fileName);
    EXPECT_EQ(names.size(), static_cast<size_t>(kWriters * kImagesEach));
    EXPECT_EQ(unreadable, 0);
    for (const auto& e : fs::directory_iterator(Imgs()))
        EXPECT_FALSE(e.path().filename().string().starts_with(".")) << "a temporary file was left: " << e.path();
}

// The editor's save lands while a rescan of a large workspace is part-way through its read: the
// rescan has already read the document as it was before. Neither the count nor the image may be lost,
// whichever of the two bound writes the page used.
TEST_F(ImageRefsTest, ASaveDuringARescansReadKeepsItsReferenceAndItsImage) {
    System system{log, fm};
    // Both ways of saving are wrapped to one signature, so the same scenario runs for each.
    const std::vector<std::pair<const char*, std::function<Error(const std::string&, const std::string&)>>> writers = {
        {"FileManager.WriteFile", [&](auto& path, auto& text) { return fm.WriteFile(path, text); }},
        {"System.WriteFile", [&](auto& path, auto& text) { return system.WriteFile(path, text); }},
    };
    // 4000 notes over 40 folders, with a/first.md added, make the 4001 documents that the rescan
    // below must at least have read.
    std::string filler(600, 'x');
    for (int i = 0; i < 4000; ++i) Put("notes" + std::to_string(i % 40) + "/note" + std::to_string(i) + ".md", filler);
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        Put("imgs/pasted.png", "png");
        const std::string doc = Put("a/first.md", "no image yet");  // read at the very start of the walk
        // Stores pasted.png with a count of 0, the state in which a lost reference would let the
        // clean-up delete it.
        ASSERT_TRUE(fm.ScanAllImageRefs().Ok());
        int read = 0;
        // The counter equals 2000 just once, so the save happens a single time, about half-way
        // through the read and well after a/first.md was read without its link.
        fm.SetRescanReadHook([&](const std::string&) {
            if (++read != 2000) return;
            ASSERT_TRUE(write(doc, Link("pasted.png")).Ok());
            ASSERT_TRUE(fm.ScanFileImageRefs(doc, Link("pasted.png")).Ok());
        });
        ASSERT_TRUE(fm.ScanAllImageRefs().Ok());
        // At least, not exactly: reading some documents again is allowed.
        ASSERT_GE(read, 4001) << "the whole workspace was read once without locks";
        // The hook holds a reference to this round's counter, so it has to be removed before the
        // counter goes out of scope.
        fm.SetRescanReadHook(nullptr);
        ASSERT_EQ(Index().images.size(), 1u);
        EXPECT_EQ(Index().images[0].refCount, 1);
        EXPECT_EQ(fm.DeleteUnreferencedImages().value, 0);
        EXPECT_TRUE(fs::exists(Imgs("pasted.png")));
    }
}

// A save that links an image whose stored count is zero leaves that count alone; the clean-up checks
// the documents before it deletes, so a linked image stays while an unlinked one goes.
TEST_F(ImageRefsTest, CleanUpKeepsAnImageLinkedSinceTheLastCount) {
    Put("imgs/linked.png", "png");
    Put("imgs/unlinked.png", "png");
    // Stores a count of 0 for both images while no document links either.
    ASSERT_TRUE(fm.ScanAllImageRefs().Ok());
    const std::string doc = ws / "b.md";
    ASSERT_TRUE(fm.WriteFile(doc, Link("linked.png") + Link("linked.png")).Ok());
    ASSERT_TRUE(fm.ScanFileImageRefs(doc, Link("linked.png")).Ok());
    auto deleted = fm.DeleteUnreferencedImages();
    ASSERT_TRUE(deleted.Ok()) << deleted.error.text;
    EXPECT_EQ(deleted.value, 1);
    EXPECT_TRUE(fs::exists(Imgs("linked.png")));
    EXPECT_FALSE(fs::exists(Imgs("unlinked.png")));
    ASSERT_EQ(Index().images.size(), 1u);
    // The document holds two links, so the stored 0 has become 2, although the merge was shown
    // only one of them. The size 3 is the length of "png"; the date is compared with itself and so
    // left open.
    EXPECT_EQ(Index().images[0], (ImageRecord{"linked.png", "", 2, 3, Index().images[0].addedAt})) << "its true count";
}

}  // namespace
}  // namespace penvara::testing
