#include "soft/document_bibliography.hpp"

#include <gtest/gtest.h>

namespace penvara::testing {
namespace {

using Paths = std::vector<std::string>;

TEST(DocumentBibliography, ReadsTheKeyInEveryYamlShape) {
    const struct {
        const char* what;
        const char* text;
        Paths entries;
    } cases[] = {
        {"one path", "---\ntitle: T\nbibliography: refs.bib\n---\nbody", {"refs.bib"}},
        {"closed by dots, CRLF lines", "---\r\nbibliography: refs.bib\r\n...\r\n", {"refs.bib"}},
        {"quoted, with a comment", "---\nbibliography: 'my refs.bib' # own\n---\n", {"my refs.bib"}},
        {"double quotes", "---\nbibliography: \"a \\\"b\\\".bib\"\n---\n", {"a \"b\".bib"}},
        {"plain with a comment", "---\nbibliography: refs.bib # own\n---\n", {"refs.bib"}},
        {"flow list", "---\nbibliography: [a.bib, 'b, c.bib', \"d.bib\"]\n---\n", {"a.bib", "b, c.bib", "d.bib"}},
        {"block list", "---\nbibliography:\n  - a.bib\n  - \"b.bib\"\nlang: zh\n---\n", {"a.bib", "b.bib"}},
        {"block list at the key's indent", "---\nbibliography:\n- a.bib\n---\n", {"a.bib"}},
        {"no front matter", "# Title\nbibliography: refs.bib\n", {}},
        {"front matter not at the top", "\n---\nbibliography: refs.bib\n---\n", {}},
        {"never closed", "---\nbibliography: refs.bib\n", {}},
        {"a nested key of that name", "---\nmeta:\n  bibliography: refs.bib\n---\n", {}},
        {"the key after the block", "---\ntitle: T\n---\nbibliography: refs.bib\n", {}},
        {"an empty quoted name", "---\nbibliography: ''\n---\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(soft::FrontMatterBibliography(c.text), c.entries) << c.what;
}

TEST(DocumentBibliography, ResolvesAgainstTheDocumentsFolder) {
    const char* text = "---\nbibliography: [refs.bib, ../shared/all.bib, /abs/x.bib]\n---\n";
    EXPECT_EQ(soft::DocumentBibliographyPaths(text, "/home/u/paper/p.md"),
              (Paths{"/home/u/paper/refs.bib", "/home/u/paper/../shared/all.bib", "/abs/x.bib"}));
    // An empty name is no file, and never the folder itself.
    EXPECT_EQ(soft::DocumentBibliographyPaths("---\nbibliography: \"\"\n---\n", "/home/u/paper/p.md"), Paths{});
    // Without a folder (a cloud note) the document has no bibliography of its own.
    EXPECT_EQ(soft::DocumentBibliographyPaths(text, ""), Paths{});
}

}  // namespace
}  // namespace penvara::testing
