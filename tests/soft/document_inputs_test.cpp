// What an export reads besides the text: the bibliography a document's front matter names, and the
// converter's messages turned into warnings for the user.
#include <gtest/gtest.h>

#include "soft/converter_warnings.hpp"
#include "soft/document_bibliography.hpp"

namespace penvara::soft {
namespace {

using Paths = std::vector<std::string>;

TEST(DocumentBibliography, ReadsTheFilesTheFrontMatterNames) {
    const struct {
        const char* what;
        std::string text;
        std::string documentPath;
        Paths paths;
    } cases[] = {
        {"one relative name", "---\ntitle: T\nbibliography: refs.bib\n---\n# A\n", "/d/p.md", {"/d/refs.bib"}},
        {"quoted, closed by dots", "---\nbibliography: \"my refs.bib\"\n...\n", "/d/p.md", {"/d/my refs.bib"}},
        {"a flow list", "---\nbibliography: [a.bib, 'sub/b.bib', /x/c.bib]\n---\n", "/d/p.md",
         {"/d/a.bib", "/d/sub/b.bib", "/x/c.bib"}},
        {"a block list", "---\nbibliography:\n  - a.bib\n  - ../b.bib\nlink-citations: true\n---\n", "/d/e/p.md",
         {"/d/e/a.bib", "/d/e/../b.bib"}},
        {"Windows line ends", "---\r\nbibliography: refs.bib\r\n---\r\n", "/d/p.md", {"/d/refs.bib"}},
        {"no folder: absolute names only", "---\nbibliography: [a.bib, /x/c.bib]\n---\n", "", {"/x/c.bib"}},
        {"no front matter", "bibliography: refs.bib\n", "/d/p.md", {}},
        {"front matter not at the top", "\n---\nbibliography: refs.bib\n---\n", "/d/p.md", {}},
        {"never closed", "---\nbibliography: refs.bib\n# A\n", "/d/p.md", {}},
        {"named inside another key", "---\nmeta:\n  bibliography: refs.bib\n---\n", "/d/p.md", {}},
        {"empty value", "---\nbibliography:\ntitle: T\n---\n", "/d/p.md", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(DocumentBibliography(c.text, c.documentPath), c.paths) << c.what;
}

TEST(ConverterWarnings, EachWarningOnceInPlainWords) {
    const std::string output =
        "[WARNING] Could not fetch resource missing.png: replacing image with description\n"
        "[WARNING] Could not fetch resource http://localhost:1/a.png: HttpExceptionRequest Request {\n"
        "    host                 = \"localhost\"\n"
        "  }\n"
        "   (ConnectionFailure refused)Replacing image with description.\n"
        "[WARNING] Citeproc: citation nokey not found\n"
        "[WARNING] Citeproc: citation nokey not found\n"
        "pandoc-crossref: unknown label fig:gone\n"
        "pandoc-crossref: duplicate label eq:a\r\n"
        "[INFO] Loaded refs.bib\n"
        "[WARNING] This document format requires a nonempty <title> element.\n"
        "  Defaulting to 'document' as the title.\n"
        "on standard error\n"
        "[WARNING] Duplicate identifier 'intro' at line 3 column 1";
    EXPECT_EQ(ConverterWarnings(output), (std::vector<std::string>{
                                             "无法读取图片：missing.png",
                                             "无法读取图片：http://localhost:1/a.png",
                                             "找不到文献：nokey",
                                             "找不到引用目标：fig:gone",
                                             "引用标签重复：eq:a",
                                             "转换提示：Duplicate identifier 'intro' at line 3 column 1",
                                         }));
    EXPECT_TRUE(ConverterWarnings("").empty());
}

}  // namespace
}  // namespace penvara::soft
