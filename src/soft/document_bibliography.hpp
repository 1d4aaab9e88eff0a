#pragma once
// Which BibTeX files a Markdown document names as its own bibliography.
//
// The rule, shared by everything that reads a document's citations (the page's completion and preview
// through ReadBibReferences, and both exports): the `bibliography:` key of the YAML front matter at the
// very top of the text ("---" on the first line, closed by "---" or "..."), given as one path, a flow
// list ([a.bib, "b.bib"]) or a block list ("- a.bib" lines). Relative paths are taken from the
// document's folder, absolute ones as they are.
//
// An empty result means the document names no bibliography, or it has no folder (documentPath "", as for
// a cloud note): callers then use the per-user ref.bib as before.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace penvara::soft {

// The largest bibliography file read (real ones are a few MiB at most); a device or a runaway file named
// as one is refused rather than read until memory runs out.
inline constexpr std::uint64_t kMaxBibliographyBytes = 64u << 20;

// The `bibliography:` entries exactly as written in the front matter (unquoted), in order.
std::vector<std::string> FrontMatterBibliography(std::string_view markdown);

// The absolute paths of the document's own .bib files; see above. documentPath is the document's
// absolute path.
std::vector<std::string> DocumentBibliographyPaths(std::string_view markdown, const std::string& documentPath);

}  // namespace penvara::soft
