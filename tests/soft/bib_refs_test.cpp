#include "soft/bib_refs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "soft/soft_fixture.hpp"

namespace penvara::testing {
namespace {

std::string Entry(const std::string& id, const std::string& type, const std::string& title = "",
                  const std::string& author = "", const std::string& year = "", const std::string& journal = "",
                  const std::string& fields = "{}") {
    return R"({"id":")" + id + R"(","type":")" + type + R"(","title":")" + title + R"(","author":")" + author +
           R"(","year":")" + year + R"(","journal":")" + journal + R"(","fields":)" + fields + "}";
}

TEST(BibRefs, ReadsTheFewFieldsThePageShows) {
    const struct {
        const char* what;
        std::string bib;
        std::string json;
    } cases[] = {
        {"no entries", "just text\n", "[]"},
        {"an article",
         "@article{ vaswani2017 ,\n  title = {Attention},\n  author = {Vaswani, Ashish},\n  year = {2017},\n"
         "  journal = {NeurIPS},\n  pages = {1--11}\n}\n",
         "[" +
             Entry("vaswani2017", "article", "Attention", "Vaswani, Ashish", "2017", "NeurIPS",
                   R"({"pages":"1--11"})") +
             "]"},
        {"other fields in file order, a later one replacing an earlier",
         "@inproceedings{k,\n  booktitle = {Proc},\n  Pages = {1},\n  pages = {2}\n}\n",
         "[" + Entry("k", "inproceedings", "", "", "", "", R"({"booktitle":"Proc","pages":"2"})") + "]"},
        {"quoted and bare values are not read", "@book{k,\n  title = \"Quoted\",\n  year = 2020\n}\n",
         "[" + Entry("k", "book") + "]"},
        {"names with digits or hyphens are not read", "@misc{k,\n  title2 = {A},\n  short-title = {B}\n}\n",
         "[" + Entry("k", "misc") + "]"},
        {"a title over two lines keeps its line feed", "@misc{k,\n  title = {First\n    second}\n}\n",
         "[" + Entry("k", "misc", "First\\n    second") + "]"},
        {"a closing brace on the last field's line swallows the next entry",
         "@misc{a,\n  year = {2020}}\n@misc{b,\n  title = {B}\n}\n", "[" + Entry("a", "misc", "B", "", "2020}") + "]"},
        {"duplicate keys are both listed", "@misc{k,\n  year = {1}\n}\n@misc{k,\n  year = {2}\n}\n",
         "[" + Entry("k", "misc", "", "", "1") + "," + Entry("k", "misc", "", "", "2") + "]"},
        {"field names in any case, type case kept, later field wins",
         "@INPROCEEDINGS{k,\n  TITLE = {Upper},\n  Author = {A},\n  title = {Later}\n}\n",
         "[" + Entry("k", "INPROCEEDINGS", "Later", "A") + "]"},
        {"quotes, backslashes, control and non-ASCII characters",
         "@misc{k,\n  title = {G\\\"odel \"x\" \x01 \t 图},\n  author = {Schr{\\\"o}dinger}\n}\n",
         "[" + Entry("k", "misc", "G\\\\\\\"odel \\\"x\\\" \\u0001 \\t 图", "Schr{\\\\\\\"o}dinger") + "]"},
        {"inner braces not at a line end stay in the value", "@misc{k,\n  title = {The {TeX}book}\n}\n",
         "[" + Entry("k", "misc", "The {TeX}book") + "]"},
    };
    for (const auto& c : cases) {
        const std::string json = soft::BibRefsJson(soft::ParseBibReferences(c.bib));
        EXPECT_EQ(json, c.json) << c.what;
        EXPECT_TRUE(nlohmann::json::parse(json, nullptr, false).is_array()) << c.what;
    }
}

TEST(BibRefs, EscapedTextParsesBackToTheSameCharacters) {
    auto refs = soft::ParseBibReferences("@misc{k,\n  title = {G\\\"odel \"x\" \\\\ \x1f}\n}\n");
    auto parsed = nlohmann::json::parse(soft::BibRefsJson(refs));
    EXPECT_EQ(parsed[0]["title"], "G\\\"odel \"x\" \\\\ \x1f");
}

using BibReaderTest = SoftFixture;

TEST_F(BibReaderTest, ReadsRefBibInTheConverterFolder) {
    auto& s = StartSoft({});
    auto missing = s.ReadBibReferences();
    EXPECT_EQ(missing.error.text,
              "read ref.bib failed: open " + ConverterFolder() + "/ref.bib: no such file or directory");
    std::filesystem::create_directories(ConverterFolder());
    WriteText(ConverterFolder() + "/ref.bib", "@book{k,\n  year = {1984}\n}\n");
    auto read = s.ReadBibReferences();
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(read.value, "[" + Entry("k", "book", "", "", "1984") + "]");
    EXPECT_TRUE(EmittedStatuses().empty());
}

TEST_F(BibReaderTest, ADocumentNamingItsBibliographyReadsThoseFilesInstead) {
    auto& s = StartSoft({});
    std::filesystem::create_directories(ConverterFolder());
    WriteText(ConverterFolder() + "/ref.bib", "@book{user,\n  year = {1}\n}\n");
    const std::string folder = temp.Path().string() + "/paper";
    std::filesystem::create_directories(folder + "/bib");
    WriteText(folder + "/bib/a.bib", "@book{a,\n  title = {A}\n}\n");
    WriteText(temp.Path().string() + "/b.bib", "@book{b,\n  title = {B}\n}\n");
    WriteText(folder + "/own.md", "---\nbibliography: [bib/a.bib, '" + temp.Path().string() + "/b.bib']\n---\n# T\n");
    WriteText(folder + "/plain.md", "# no front matter\n");
    WriteText(folder + "/broken.md", "---\nbibliography: missing.bib\n---\n");

    auto ids = [&](const std::string& documentPath) {
        auto read = s.ReadBibReferences(documentPath);
        std::vector<std::string> out;
        if (!read.Ok()) return std::vector<std::string>{read.error.text};
        for (auto& e : nlohmann::json::parse(read.value)) out.push_back(e["id"]);
        return out;
    };
    EXPECT_EQ(ids(folder + "/own.md"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ids(folder + "/plain.md"), std::vector<std::string>{"user"});
    EXPECT_EQ(ids(""), std::vector<std::string>{"user"});
    EXPECT_EQ(ids(folder + "/unsaved.md"), std::vector<std::string>{"user"});
    EXPECT_EQ(ids(folder + "/broken.md")[0].rfind("read " + folder + "/missing.bib failed: ", 0), 0u);
}

// A bibliography that is a device or a FIFO (planted by another user) is refused at once: read whenever
// the tab is shown, it would otherwise hold a thread for good or fill the memory.
TEST_F(BibReaderTest, ABibliographyThatIsNoFileIsRefusedAtOnce) {
    auto& s = StartSoft({});
    const std::string folder = temp.Path().string();
    ASSERT_EQ(mkfifo((folder + "/pipe.bib").c_str(), 0600), 0);
    for (const std::string named : {std::string("/dev/zero"), folder + "/pipe.bib"}) {
        WriteText(folder + "/paper.md", "---\nbibliography: " + named + "\n---\n");
        EXPECT_EQ(s.ReadBibReferences(folder + "/paper.md").error.text,
                  "read " + named + " failed: open " + named + ": not a regular file");
    }
}

}  // namespace
}  // namespace penvara::testing
