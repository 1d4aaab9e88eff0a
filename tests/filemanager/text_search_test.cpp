#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "filemanager/fixture.hpp"
#include "host/shell.hpp"

namespace penvara::testing {
namespace {

namespace fs = std::filesystem;

// A shell that hands every event to the test as it is emitted.
class EventShell final : public shell::Shell {
public:
    std::function<void(const std::string& name, const std::vector<std::string>& args)> onEmit;
    void Emit(const std::string& name, const std::vector<std::string>& args) override {
        if (onEmit) onEmit(name, args);
    }
    Result<std::string> FileDialog(const shell::FileDialogOptions&) override { return std::string(); }
    Result<std::string> MessageDialog(const shell::MessageDialogOptions&) override { return std::string(); }
    void Quit() override {}
    void OpenUrl(const std::string&) override {}
};

struct Batch {
    std::string searchId;
    nlohmann::json files;
};

class TextSearchTest : public FileManagerTest {
protected:
    void SetUp() override {
        FileManagerTest::SetUp();
        shell.onEmit = [this](const std::string& name, const std::vector<std::string>& args) {
            ASSERT_EQ(name, "text-search-results");
            ASSERT_EQ(args.size(), 2u);
            batches.push_back({args[0], nlohmann::json::parse(args[1])["files"]});
        };
        fm.Startup(&shell);
        UseWorkspace();
    }

    // Each hit of the batches as "relative/path:line:column:length".
    std::vector<std::string> Found() const {
        std::vector<std::string> out;
        for (const auto& b : batches)
            for (const auto& f : b.files)
                for (const auto& h : f["hits"])
                    out.push_back(fs::path(f["path"].get<std::string>()).lexically_relative(ws.Path()).string() + ":" +
                                  std::to_string(h["line"].get<int>()) + ":" + std::to_string(h["column"].get<int>()) +
                                  ":" + std::to_string(h["length"].get<int>()));
        return out;
    }

    TextSearchSummary Search(const std::string& query, TextSearchOptions options = {}) {
        batches.clear();
        auto result = fm.SearchText(query, options);
        EXPECT_TRUE(result.Ok()) << result.error.text;
        return result.value;
    }

    EventShell shell;
    std::vector<Batch> batches;
};

using Hits = std::vector<std::string>;

TEST_F(TextSearchTest, FindsHitsByTheQueryAndItsOptions) {
    Put("notes/café.md", "Café au lait\nCAFÉ noir\nle café\n");
    Put("中文.md", "这是中文笔记\n搜索中文内容\n");
    Put("words.md", "cat concat cat_food cats\nthe Cat sat. ÉCAT écat\n");
    Put("emoji.md", "😀 match\n");
    Put("crlf.md", "one\r\ntwo match\r\nmatch\r\n");
    Put("old_mac.md", "first\rsecond match\r");
    Put("many.md", "ab ab ab ab ab ab ab\nab\n");
    Put("span.md", "start of\nend\n");

    struct Case {
        const char* query;
        TextSearchOptions options;
        Hits hits;
    };
    auto opts = [](bool caseSensitive, bool wholeWord, bool regex) {
        TextSearchOptions o;
        o.caseSensitive = caseSensitive, o.wholeWord = wholeWord, o.regex = regex;
        return o;
    };
    const std::vector<Case> cases = {
        // Case folding covers accented Latin letters both ways; CJK text matches as written.
        {"café", {}, {"notes/café.md:1:0:4", "notes/café.md:2:0:4", "notes/café.md:3:3:4"}},
        {"CAFÉ", opts(true, false, false), {"notes/café.md:2:0:4"}},
        {"中文", {}, {"中文.md:1:2:2", "中文.md:2:2:2"}},
        // Whole words: letters, digits, "_" and accented letters continue a word; "." does not.
        {"cat", opts(false, true, false), {"words.md:1:0:3", "words.md:2:4:3"}},
        {"cat",
         opts(true, false, false),
         {"words.md:1:0:3", "words.md:1:7:3", "words.md:1:11:3", "words.md:1:20:3", "words.md:2:19:3"}},
        {"中文", opts(false, true, false), {"中文.md:1:2:2", "中文.md:2:2:2"}},
        // Columns count UTF-16 code units: the emoji takes two.
        {"match", {}, {"crlf.md:2:4:5", "crlf.md:3:0:5", "emoji.md:1:3:5", "old_mac.md:2:7:5"}},
        // Expressions: ^ and $ per line, classes, and a hit cut at the end of its line.
        {"^\\w+ match$", opts(false, false, true), {"crlf.md:2:0:9", "old_mac.md:2:0:12"}},
        {"of\\nend", opts(false, false, true), {"span.md:1:6:2"}},
        {"C[a]FÉ", opts(false, false, true), {"notes/café.md:1:0:4", "notes/café.md:2:0:4", "notes/café.md:3:3:4"}},
        // Regex metacharacters are plain text in a literal search.
        {"sat.", {}, {"words.md:2:8:4"}},
        {"s.t", {}, {}},
        // At most five hits of a line; the next line is searched again.
        {"ab",
         opts(false, true, false),
         {"many.md:1:0:2", "many.md:1:3:2", "many.md:1:6:2", "many.md:1:9:2", "many.md:1:12:2", "many.md:2:0:2"}},
    };
    for (const auto& c : cases) {
        Search(c.query, c.options);
        EXPECT_EQ(Found(), c.hits) << c.query;
    }
}

TEST_F(TextSearchTest, SearchesOnlyListedNotesAndCountsFilesItCannotSearch) {
    Put("a.md", "match\n");
    Put("imgs/inside.md", "match\n");  // the listing shows "imgs" like any folder
    Put("notes.txt", "match\n");
    Put("node_modules/x.md", "match\n");
    Put(".hidden/x.md", "match\n");
    Put(".x.md", "match\n");
    Put("binary.md", std::string("match\0match", 11));
    Put("latin1.md", "caf\xe9 match\n");
    Put("huge.md", "match");
    fs::resize_file(ws / "huge.md", kMaxSearchedFileBytes + 1);
    ASSERT_EQ(mkfifo((ws / "pipe.md").c_str(), 0600), 0);  // must not hang the search
    fs::create_directory(ws / "folder.md");
    std::int64_t unreadable = 1;
    if (geteuid() != 0) {  // root reads anything
        Put("locked.md", "match\n");
        fs::permissions(ws / "locked.md", fs::perms::none);
        ++unreadable;
    }

    TextSearchSummary s = Search("match");
    EXPECT_EQ(Found(), (Hits{"a.md:1:0:5", "imgs/inside.md:1:0:5"}));
    EXPECT_EQ(s.hits, 2);
    EXPECT_EQ(s.files, 2);
    EXPECT_EQ(s.searched, 2);
    EXPECT_EQ(s.skipped.unreadable, unreadable);
    EXPECT_EQ(s.skipped.notText, 2);
    EXPECT_EQ(s.skipped.tooLarge, 1);
    EXPECT_FALSE(s.limitReached);
    EXPECT_FALSE(s.cancelled);
}

TEST_F(TextSearchTest, InvalidExpressionIsAnErrorAndEmptyQueryFindsNothing) {
    Put("a.md", "a(b\n");
    TextSearchOptions regex;
    regex.regex = true;
    auto bad = fm.SearchText("a(b", regex);
    EXPECT_EQ(bad.error.text, "invalid regular expression: missing ): a(b");
    EXPECT_TRUE(batches.empty());
    Search("a(b");  // the same text searched literally
    EXPECT_EQ(Found(), (Hits{"a.md:1:0:3"}));
    EXPECT_EQ(Search("").hits, 0);
    EXPECT_TRUE(batches.empty());
}

TEST_F(TextSearchTest, LimitStopsTheSearchAndSaysWhetherItCutAnythingOff) {
    Put("a.md", "x\nx\n");
    Put("b.md", "x x\n");
    TextSearchOptions o;
    o.limit = 3;
    TextSearchSummary cut = Search("x", o);
    EXPECT_EQ(Found(), (Hits{"a.md:1:0:1", "a.md:2:0:1", "b.md:1:0:1"}));
    EXPECT_EQ(cut.hits, 3);
    EXPECT_TRUE(cut.limitReached);
    o.limit = 4;
    EXPECT_FALSE(Search("x", o).limitReached);
}

TEST_F(TextSearchTest, LongLineIsShownAroundItsHit) {
    std::string line = std::string(3000, 'y') + "é needle" + std::string(3000, 'z');
    Put("long.md", line + "\n");
    Search("needle");
    ASSERT_EQ(batches.size(), 1u);
    const auto& hit = batches[0].files[0]["hits"][0];
    EXPECT_EQ(hit["column"], 3002);
    std::string text = hit["text"];
    EXPECT_LE(text.size(), kShownLineBytes + 4);
    EXPECT_EQ(text.substr(hit["column"].get<size_t>() - hit["textColumn"].get<size_t>() + 1, 6),
              "needle");  // "é" is 2 bytes, 1 unit
}

TEST_F(TextSearchTest, HitsLeaveInBatchesThatCarryTheSearchId) {
    for (int i = 0; i < 400; ++i) Put("n" + std::to_string(1000 + i) + ".md", "match\n");
    TextSearchOptions o;
    o.searchId = "s7";
    EXPECT_EQ(Search("match", o).hits, 400);
    ASSERT_GE(batches.size(), 3u);
    EXPECT_EQ(batches[0].files.size(), 1u);  // the first file at once
    for (const auto& b : batches) {
        EXPECT_EQ(b.searchId, "s7");
        EXPECT_LE(b.files.size(), 200u);
    }
    EXPECT_EQ(Found().size(), 400u);
    EXPECT_EQ(Found().front(), "n1000.md:1:0:5");
    EXPECT_EQ(Found().back(), "n1399.md:1:0:5");
}

TEST_F(TextSearchTest, LinksAreFollowedOnlyInsideTheWorkspace) {
    TempDir outside;
    WriteText(outside / "secret.md", "match\n");
    Put("notes/a.md", "match\n");
    fs::create_symlink(outside / "secret.md", ws / "leak.md");
    fs::create_symlink(fs::relative(outside / "secret.md", ws / "notes"), ws / "notes/up.md");  // climbs out
    fs::create_symlink("leak.md", ws / "hop.md");  // inside, to a link that leads out
    fs::create_directory_symlink(outside.Path(), ws / "out");
    fs::create_symlink(ws / "gone.md", ws / "broken.md");
    fs::create_symlink("notes/a.md", ws / "alias.md");
    fs::create_directory_symlink("notes", ws / "shortcut");
    fs::create_directory_symlink("..", ws / "notes/again");  // round to the workspace itself

    TextSearchSummary s = Search("match");
    EXPECT_EQ(Found(), (Hits{"alias.md:1:0:5", "notes/a.md:1:0:5", "shortcut/a.md:1:0:5"}));
    EXPECT_EQ(s.searched, 3);
    EXPECT_EQ(s.skipped.unreadable, 0);

    // Opened through a link, the workspace is where the link leads, so links inside it still count.
    TempDir elsewhere;
    fs::create_directory_symlink(ws.Path(), elsewhere / "ws");
    ASSERT_TRUE(fm.SetWorkspace(elsewhere / "ws").Ok());
    EXPECT_EQ(Search("match").hits, 3);
}

// The bytes a search of `text` goes over, and its hits.
std::pair<size_t, Hits> Scan(const std::string& query, const TextQueryOptions& options, const std::string& text) {
    auto q = TextQuery::Compile(query, options);
    EXPECT_TRUE(q.Ok()) << q.error.text;
    std::vector<TextHit> out;
    TextScan scan;
    EXPECT_TRUE(q.value.FindHits(text, 100, out, scan));
    Hits hits;
    for (const auto& h : out) hits.push_back(std::to_string(h.line) + ":" + std::to_string(h.column));
    return {scan.scanned, hits};
}

TEST(TextQueryWork, GrowsInStepWithTheText) {
    struct Case {
        std::string query;
        TextQueryOptions options;
        std::string (*text)(size_t size);
    };
    auto letters = [](size_t n) { return std::string(n, 'a') + "\n"; };
    std::vector<Case> cases;
    // A match at every character, each one rejected as part of a longer word.
    for (bool caseSensitive : {false, true})
        for (bool wholeWord : {false, true})
            for (bool regex : {false, true}) cases.push_back({"A", {caseSensitive, wholeWord, regex}, letters});
    const TextQueryOptions wordRegex{false, true, true};
    // RE2's \w is ASCII only: each match runs to the line's end and starts inside the word "éaaa…".
    cases.push_back({"\\w+", wordRegex, [](size_t n) { return "é" + std::string(n, 'a') + "\n"; }});
    // Greedy: each match ends inside the last "foox".
    cases.push_back({".*foo", wordRegex, [](size_t n) {
                         std::string line = "foo";
                         while (line.size() < n) line += " foox";
                         return line + "\n";
                     }});
    // Matches that run over many lines, from each line to the end of the text.
    for (bool wholeWord : {false, true})
        cases.push_back({"[^z]+", {false, wholeWord, true}, [](size_t n) {
                             std::string text;
                             while (text.size() < n) text += "ab cd\n";
                             return text;
                         }});
    for (const auto& c : cases) {
        std::string small = c.text(20000), large = c.text(80000);
        auto [smallWork, smallHits] = Scan(c.query, c.options, small);
        auto [largeWork, largeHits] = Scan(c.query, c.options, large);
        EXPECT_LE(largeWork, 3 * large.size()) << c.query;
        EXPECT_LE(largeWork * small.size(), 2 * smallWork * large.size()) << c.query;  // work per byte
        EXPECT_EQ(largeHits, smallHits) << c.query;
    }
}

TEST_F(TextSearchTest, CancellingStopsTheSearchInsideAFile) {
    Put("a.md", "a a a\n");
    auto q = TextQuery::Compile("a", {});
    ASSERT_TRUE(q.Ok());
    int asked = 0;
    std::vector<std::string> delivered;
    TextSearchRun run;
    run.limit = 10;
    // Asked before the file, before its first match attempt, then before the second.
    run.cancelled = [&] { return ++asked == 3; };
    run.takeFileHits = [&](FileHits&& file) { delivered.push_back(file.path); };
    TextSearchSummary s = SearchMarkdownFiles(ws.Str(), q.value, run);
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(s.hits, 0);
}

TEST_F(TextSearchTest, NewerSearchStopsTheRunningOne) {
    for (int i = 0; i < 50; ++i) Put("n" + std::to_string(10 + i) + ".md", "old new\n");
    std::vector<std::string> ids;
    TextSearchSummary newer;
    shell.onEmit = [&](const std::string&, const std::vector<std::string>& args) {
        ids.push_back(args[0]);
        if (args[0] != "first") return;
        // The first search's first batch: start another search while it runs.
        TextSearchOptions second;
        second.searchId = "second";
        newer = fm.SearchText("new", second).value;
    };
    TextSearchOptions first;
    first.searchId = "first";
    auto older = fm.SearchText("old", first);
    ASSERT_TRUE(older.Ok());
    EXPECT_TRUE(older.value.cancelled);
    EXPECT_EQ(older.value.hits, 1);
    EXPECT_FALSE(newer.cancelled);
    EXPECT_EQ(newer.hits, 50);
    EXPECT_EQ(ids.front(), "first");
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "first"), 1);  // nothing more from the stopped search
}

}  // namespace
}  // namespace penvara::testing
