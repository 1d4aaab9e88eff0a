#pragma once
// The bibliography files a document names in its front matter ("bibliography:", one path or a list).
#include <string>
#include <string_view>
#include <vector>

namespace penvara::soft {

// Absolute paths, in the order named; relative ones are taken from the document's folder. A document
// without a path (a cloud note) has no folder: its relative names are left out.
std::vector<std::string> DocumentBibliography(std::string_view markdown, const std::string& documentPath);

}  // namespace penvara::soft
