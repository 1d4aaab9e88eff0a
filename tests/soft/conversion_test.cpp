// Both conversions with the real converter archive this build makes: pandoc, our cross-reference filter
// and citation processing against the bundled bibliography.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>

#include "soft/soft_fixture.hpp"

namespace penvara::testing {
namespace {

const std::string kDocument = R"(# Results

See @fig:dot and [@tbl:data], and @eq:mass; as shown by [@knuth1984texbook]. Inline $x^2$ too.

![A dot](DOT){#fig:dot}

$$E = mc^2$$ {#eq:mass}

: Some data {#tbl:data}

| a | b |
|---|---|
| 1 | 2 |
)";

std::string Document() {
    return std::regex_replace(kDocument, std::regex("DOT"), std::string(SOFT_FIXTURES) + "/dot.png");
}

// One member of a zip file, read with libarchive.
std::string ZipMember(const std::string& zip, const std::string& name) {
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    std::string out;
    if (archive_read_open_filename(a, zip.c_str(), 65536) == ARCHIVE_OK) {
        archive_entry* entry;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            if (name != archive_entry_pathname(entry)) continue;
            char buf[65536];
            for (la_ssize_t n; (n = archive_read_data(a, buf, sizeof buf)) > 0;)
                out.append(buf, static_cast<size_t>(n));
            break;
        }
    }
    archive_read_free(a);
    return out;
}

// Every member of a zip file by name.
std::map<std::string, std::string> ZipMembers(const std::string& zip) {
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    std::map<std::string, std::string> out;
    if (archive_read_open_filename(a, zip.c_str(), 65536) == ARCHIVE_OK) {
        archive_entry* entry;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            std::string& bytes = out[archive_entry_pathname(entry)];
            char buf[65536];
            for (la_ssize_t n; (n = archive_read_data(a, buf, sizeof buf)) > 0;)
                bytes.append(buf, static_cast<size_t>(n));
        }
    }
    archive_read_free(a);
    return out;
}

std::string TextOf(const std::string& xml) { return std::regex_replace(xml, std::regex("<[^>]*>"), ""); }

using ConversionTest = SoftFixture;

TEST_F(ConversionTest, DocxHasNumberedCaptionsResolvedReferencesAndCitations) {
    auto& s = StartSoft(BuiltInConverterSource());
    const std::string out = temp / "out.docx";
    auto e = s.ConvertMdToDocx(Document(), out);
    ASSERT_TRUE(e.Ok()) << e.error.text;
    EXPECT_TRUE(e.value.warnings.empty()) << e.value.warnings.front();
    EXPECT_EQ(EmittedStatuses(), Statuses({"installing", "downloading", "extracting", "converting"}));

    const std::string xml = ZipMember(out, "word/document.xml");
    const std::string text = TextOf(xml);
    EXPECT_NE(text.find("图 1: A dot"), std::string::npos) << text;
    EXPECT_NE(text.find("表 1: Some data"), std::string::npos) << text;
    EXPECT_NE(text.find("See 图 1 and 表 1, and 式 (1); as shown by"), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("E=mc2.{0,12}1表 1"))) << "number beside the formula: " << text;
    EXPECT_EQ(text.find("{#"), std::string::npos) << "label text left behind";
    EXPECT_EQ(text.find("??"), std::string::npos);
    for (const char* id : {"fig:dot", "tbl:data", "eq:mass"}) {
        EXPECT_NE(xml.find(std::string("w:anchor=\"") + id + "\""), std::string::npos) << id;
        EXPECT_NE(xml.find(std::string("w:name=\"") + id + "\""), std::string::npos) << id;
    }
    EXPECT_NE(text.find("References[1] \tKNUTH D E. The TeXbook[M]"), std::string::npos) << text;
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(ConversionTest, HtmlIsACompletePageWithKatexSpans) {
    auto& s = StartSoft(BuiltInConverterSource());
    auto html = s.ConvertMdToHtmlString(Document());
    ASSERT_TRUE(html.Ok()) << html.error.text;
    const std::string page = std::regex_replace(html.value.output, std::regex("\n"), " ");  // pandoc wraps lines
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<h1 id=\"results\">Results</h1>"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"math inline\">x^2</span>"), std::string::npos);
    EXPECT_NE(page.find("<span id=\"eq:mass\"><span class=\"math display\">E = mc^2\\qquad(1)</span></span>"),
              std::string::npos);
    EXPECT_NE(page.find("图 1: A dot"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"#fig:dot\">图 1</a>"), std::string::npos);
    EXPECT_NE(page.find("References"), std::string::npos);
    EXPECT_NE(page.find("href=\"#ref-knuth1984texbook\""), std::string::npos) << "citations are linked";
}

TEST_F(ConversionTest, MissingBibliographyFailsWithTheConvertersComplaint) {
    auto& s = StartSoft(BuiltInConverterSource());
    ASSERT_TRUE(s.InstallPandoc().Ok());
    std::filesystem::remove(ConverterFolder() + "/ref.bib");
    auto e = s.ConvertMdToDocx("text", temp / "x.docx").error;
    EXPECT_EQ(e.text.rfind("pandoc conversion failed: exit status ", 0), 0u) << e.text;
    EXPECT_NE(e.text.find("ref.bib"), std::string::npos) << e.text;
    EXPECT_EQ(EmittedStatuses(), Statuses({"downloading", "extracting", "converting"})) << "no reinstall";
}

// A shared document whose images name the user's other files, exported and sent back, must not carry
// them: only files that are images by name and bytes go in, each other one is named in the warnings.
TEST_F(ConversionTest, DocxCarriesOnlyImages) {
    auto& s = StartSoft(BuiltInConverterSource());
    const std::string folder = temp / "paper";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(temp / ".ssh");
    std::filesystem::copy_file(std::string(SOFT_FIXTURES) + "/dot.png", folder + "/fig.png");
    WriteText(temp / ".ssh/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\nSECRET-KEY\n");
    WriteText(folder + "/notes.png", "SECRET-NOTES");
    ASSERT_EQ(mkfifo((folder + "/pipe.png").c_str(), 0600), 0);
    const std::string document =
        "---\ntitle: Shared "
        "![t](/etc/passwd)\n---\n![fig](fig%2Epng){#fig:a}\n\n![a](/etc/passwd)\n\n![b](../.ssh/id_rsa)\n\n![c](/proc/"
        "self/environ)\n\n"
        "![d](notes.png)\n\n![e](pipe.png)\n\n![f](file:///etc/hostname)\n\n![g](missing.png)\n\nSee @fig:a.\n";
    WriteText(folder + "/paper.md", document);

    const std::string out = temp / "out.docx";
    auto e = s.ConvertMdToDocx(document, out, folder + "/paper.md");
    ASSERT_TRUE(e.Ok()) << e.error.text;
    EXPECT_EQ(e.value.warnings, (std::vector<std::string>{
                                    "未嵌入：/etc/passwd 不是图片",
                                    "未嵌入：../.ssh/id_rsa 不是图片",
                                    "未嵌入：/proc/self/environ 不是图片",
                                    "未嵌入：notes.png 不是图片",
                                    "未嵌入：pipe.png 不是图片",
                                    "未嵌入：file:///etc/hostname 不是图片",
                                    "无法读取图片：missing.png",
                                }));
    std::vector<std::string> media;
    for (const auto& [name, bytes] : ZipMembers(out)) {
        if (name.rfind("word/media/", 0) == 0) media.push_back(bytes);
        for (const char* secret : {"root:x:0:0", "SECRET-KEY", "SECRET-NOTES"})
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << name;
    }
    EXPECT_EQ(media, std::vector<std::string>{testing::ReadText(folder + "/fig.png")}) << "the one image, once";
    EXPECT_NE(TextOf(ZipMember(out, "word/document.xml")).find("See 图 1."), std::string::npos) << "still numbered";
    EXPECT_TRUE(Leftovers().empty());
}

// Bibliographies that are no files are refused before the converter could read them for ever.
TEST_F(ConversionTest, ABibliographyThatIsNoFileFailsAtOnce) {
    auto& s = StartSoft(BuiltInConverterSource());
    const std::string document = "---\nbibliography: /dev/zero\n---\ntext [@a]\n";
    WriteText(temp / "paper.md", document);
    for (bool docx : {true, false}) {
        const Error e = docx ? s.ConvertMdToDocx(document, temp / "x.docx", temp / "paper.md").error
                             : s.ConvertMdToHtmlString(document, temp / "paper.md").error;
        EXPECT_EQ(e.text, "pandoc conversion failed: open /dev/zero: not a regular file") << docx;
    }
}

}  // namespace
}  // namespace penvara::testing
