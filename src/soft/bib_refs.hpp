#pragma once
// The few fields of a BibTeX file the page shows, picked out with two regular expressions.
#include <string>
#include <vector>

namespace penvara::soft {

struct BibRef {
    std::string ID;
    std::string Type;
    std::string Title;
    std::string Author;
    std::string Year;
    std::string Journal;
};

std::vector<BibRef> ParseBibReferences(const std::string& text);
// The compact JSON array the page reads: keys id, type, title, author, year, journal in that order.
std::string BibRefsJson(const std::vector<BibRef>& refs);

}  // namespace penvara::soft
