// The front matter of a Markdown document, for the bibliography files it names.
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "soft/document_bibliography.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto named = penvara::soft::FrontMatterBibliography(text);
    const auto paths = penvara::soft::DocumentBibliographyPaths(text, "/home/user/notes/paper.md");
    FUZZ_REQUIRE(paths.size() == named.size(), "one path for every file named");
    for (const auto& path : paths) FUZZ_REQUIRE(!path.empty() && path.front() == '/', "every path is absolute");
    return 0;
}
