#pragma once
// The fields of a BibTeX file the page shows and formats citations from, picked out with two regular
// expressions.
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace penvara::soft {

struct BibRef {
    std::string id;
    std::string type;
    std::string title;
    std::string author;
    std::string year;
    std::string journal;
    // Every other braced field (lower-case name, value as written), in file order: what the page's
    // citation formatting needs besides the six above.
    std::vector<std::pair<std::string, std::string>> fields;
};

std::vector<BibRef> ParseBibReferences(const std::string& text);
// The compact JSON array the page reads: keys id, type, title, author, year, journal and fields (an object
// of the other fields) in that order.
std::string BibRefsJson(const std::vector<BibRef>& refs);

// The document's own .bib files when the document at documentPath names any in its front matter (see
// document_bibliography.hpp); empty for "" or a document that cannot be read or names none.
std::vector<std::string> OwnBibliographyOf(const std::string& documentPath);

// The entries of all the files, in order, as BibRefsJson; the first unreadable file fails the whole read.
Result<std::string> ReadBibFilesJson(const std::vector<std::string>& paths);

}  // namespace penvara::soft
