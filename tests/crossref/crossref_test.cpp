#include "crossref/crossref.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace crossref {
namespace {

using penvara::testing::ReadText;
using penvara::testing::TempDir;
using penvara::testing::WriteText;

const std::string kFixtures = CROSSREF_FIXTURES;
const std::string kPaper = PAPER_FIXTURE "/paper.md";

struct Filtered {
    std::string markdown;  // the filtered document as pandoc writes it back
    std::string warnings;
};

// Runs the filter on a fixture made by pandoc and lets the real pandoc read the result, so a document
// pandoc would refuse fails here too.
Filtered FilterFixture(const std::string& name) {
    std::ostringstream warnings;
    auto filtered = crossref::Run(ReadText(kFixtures + "/" + name), warnings);
    EXPECT_EQ(filtered.error, "");
    TempDir dir;
    WriteText(dir / "out.json", filtered.output);
    auto md =
        penvara::platform::RunCaptured("pandoc", {"-f", "json", "-t", "markdown", "--wrap=none", dir / "out.json"});
    EXPECT_TRUE(md.Ok()) << md.error.text << md.output;
    return {md.output, warnings.str()};
}

TEST(Crossref, NumbersLabelledItemsAndResolvesReferences) {
    auto f = FilterFixture("labels.json");
    // captions and numbers in document order, labels moved to the wrapping elements
    EXPECT_NE(f.markdown.find("::: {#fig:cat}\n![图 1: A cat](cat.png)"), std::string::npos) << f.markdown;
    EXPECT_NE(f.markdown.find("[$$E = mc^2\\qquad(1)$$]{#eq:mass}"), std::string::npos) << f.markdown;
    EXPECT_NE(f.markdown.find("::: {#tbl:data}"), std::string::npos);
    EXPECT_NE(f.markdown.find(": 表 1: Some data\n"), std::string::npos) << f.markdown;
    EXPECT_NE(f.markdown.find("[![图 2: dog](dog.png)]{#fig:dog}"), std::string::npos) << f.markdown;
    EXPECT_NE(f.markdown.find("[$$a^2\\qquad(2)$$]{#eq:second}, then"), std::string::npos) << f.markdown;
    EXPECT_EQ(f.markdown.find("{#eq:mass}{"), std::string::npos);
    EXPECT_EQ(f.markdown.find("\\{#"), std::string::npos) << "label text left behind:\n" << f.markdown;
    // references, bare and bracketed, mixed with a bibliography citation that stays for citeproc
    EXPECT_NE(
        f.markdown.find(
            "See [图 1](#fig:cat), [表 1](#tbl:data), [式 (1)](#eq:mass) and [图 1](#fig:cat) [@knuth1984texbook]"),
        std::string::npos)
        << f.markdown;
    EXPECT_NE(f.markdown.find("then [式 (2)](#eq:second) and [图 2](#fig:dog). Unknown ??."), std::string::npos)
        << f.markdown;
    EXPECT_EQ(f.warnings, "pandoc-crossref: unknown label fig:nope\n");
}

// The paper the page's tests show and export: the numbers here are the ones its preview must show.
TEST(Crossref, NumbersTheFixturePaper) {
    auto json = penvara::platform::RunCaptured("pandoc", {"-f", "markdown", "-t", "json", kPaper});
    ASSERT_TRUE(json.Ok()) << json.error.text;
    std::ostringstream warnings;
    auto outcome = crossref::Run(json.output, warnings);
    ASSERT_EQ(outcome.error, "");
    TempDir dir;
    WriteText(dir / "out.json", outcome.output);
    auto md = penvara::platform::RunCaptured("pandoc", {"-f", "json", "-t", "plain", "--wrap=none", dir / "out.json"});
    ASSERT_TRUE(md.Ok()) << md.error.text;
    for (const char* shown :
         {"图 1: Energy against mass", "图 2: A pasted sketch", "表 1: Measured values", "as 式 (1) states",
          "图 1 plots the measurements of 表 1, and 图 2 sketches", "Newton’s law 式 (2) holds", "with 式 (1) and (2).",
          "$x^2$ and {#fig:code} and @eq:energy stay as written here"})
        EXPECT_NE(md.output.find(shown), std::string::npos) << shown << "\n" << md.output;
    EXPECT_EQ(warnings.str(), "");
}

TEST(Crossref, TitlesAndPrefixesComeFromMetadata) {
    auto f = FilterFixture("titles.json");
    EXPECT_NE(f.markdown.find("![Figure 1. x](x.png)"), std::string::npos) << f.markdown;
    EXPECT_NE(f.markdown.find("See [Fig. 1](#fig:a)."), std::string::npos) << f.markdown;
}

TEST(Crossref, RefusesWhatItCannotRead) {
    const std::string head = R"({"pandoc-api-version":[1,22,2,1],"meta":{},"blocks":)";
    std::string deep = head;
    for (int i = 0; i < 5000; ++i) deep += R"([{"t":"BlockQuote","c":)";
    deep += "[]";
    for (int i = 0; i < 5000; ++i) deep += "}]";
    deep += "}";
    // Deep YAML in the front matter reaches the filter as deeply nested metadata.
    std::string deepMeta = R"({"pandoc-api-version":[1,22,2,1],"meta":{"figureTitle":)";
    for (int i = 0; i < 200000; ++i) deepMeta += R"({"t":"MetaList","c":[)";
    for (int i = 0; i < 200000; ++i) deepMeta += "]}";
    deepMeta += R"(},"blocks":[]})";
    const struct {
        std::string input, error;
    } cases[] = {
        {"not json", "input is not a pandoc JSON document"},
        {R"({"pandoc-api-version":[1,23,0],"meta":{},"blocks":[]})",
         "unsupported pandoc-api-version 1.23 (this filter reads 1.22)"},
        {R"({"pandoc-api-version":[2,0],"meta":{},"blocks":[]})",
         "unsupported pandoc-api-version 2.0 (this filter reads 1.22)"},
        {R"({"meta":{},"blocks":[]})", "input has no pandoc-api-version"},
        {head + R"([{"t":"Figure","c":[]}]})", "malformed document: unknown element \"Figure\""},
        {head + R"([{"t":"Para","c":[{"t":"Image","c":[["fig:a"]]}]}]})",
         "malformed document: attributes are malformed"},
        {head + R"([{"t":"Para"}]})", "malformed document: element Para has no contents"},
        {head + R"([{"t":"Table","c":[1]}]})", "malformed document: element Table is malformed"},
        {head + R"([{"t":"Para","c":[{"t":"Cite","c":[[{"citationId":7}],[]]}]}]})",
         "malformed document: citation id is not a text"},
        {deep, "malformed document: document nested too deeply"},
        {deepMeta, "malformed document: document nested too deeply"},
    };
    for (const auto& c : cases) {
        std::ostringstream warnings;
        EXPECT_EQ(crossref::Run(c.input, warnings).error, c.error) << c.input.substr(0, 120);
    }
}

// Labels after the first at a caption's end stay text: each used to wrap the table in one more Div, so a
// caption of a few thousand labels took minutes and overflowed the stack.
TEST(Crossref, ATableTakesOneLabel) {
    std::string caption;
    for (int i = 0; i < 5000; ++i)
        caption += R"({"t":"Str","c":"{#tbl:t)" + std::to_string(i) + R"(}"},{"t":"Space"},)";
    caption += R"({"t":"Str","c":"{#tbl:last}"})";
    const std::string input = R"({"pandoc-api-version":[1,22,2,1],"meta":{},"blocks":[{"t":"Table","c":[["",[],[]],)"
                              R"([null,[{"t":"Plain","c":[)" +
                              caption + R"(]}]],[],["",[],[]],[],["",[],[]]]}]})";
    std::ostringstream warnings;
    const auto filtered = crossref::Run(input, warnings);
    ASSERT_EQ(filtered.error, "");
    const std::string& out = filtered.output;
    EXPECT_NE(out.find(R"({"t":"Div","c":[["tbl:last",[],[]],[{"t":"Table")"), std::string::npos);
    EXPECT_EQ(out.find(R"("t":"Div")"), out.rfind(R"("t":"Div")")) << "one Div only";
    EXPECT_NE(out.find(R"({"t":"Str","c":"{#tbl:t4999}"})"), std::string::npos) << "the rest stay text";
}

TEST(Crossref, TheProgramFailsWithItsMessage) {
    TempDir dir;
    WriteText(dir / "in.md", "text\n");
    // pandoc hands the filter its document; a filter that refuses it makes pandoc fail with the message
    auto ok = penvara::platform::RunCaptured("pandoc", {"-F", CROSSREF_PROGRAM, dir / "in.md", "-t", "plain"});
    EXPECT_TRUE(ok.Ok()) << ok.output;
    EXPECT_EQ(ok.output, "text\n");
    auto refused =
        penvara::platform::RunCaptured("sh", {"-c", std::string(CROSSREF_PROGRAM) + " < " + (dir / "in.md")});
    EXPECT_EQ(refused.error.text, "exit status 1");
    EXPECT_EQ(refused.output, "pandoc-crossref: input is not a pandoc JSON document\n");
}

}  // namespace
}  // namespace crossref
