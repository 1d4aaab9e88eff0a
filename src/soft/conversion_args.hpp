#pragma once
// The converter's arguments for the two exports. It runs in its own folder, where the companion files
// (ref.bib, the style, ref.docx, default.yaml) are found by their plain names.
#include <string>
#include <vector>

namespace penvara::soft {

// What an export knows of the document besides its text.
struct DocumentPlace {
    std::string path;                       // absolute; "" for a document without a folder
    std::vector<std::string> bibliography;  // absolute; empty: the per-user ref.bib
};

// The document read into pandoc's JSON form, companion metadata included, so that what it names can be
// taken in before the writer runs.
std::vector<std::string> ReadArgs(const std::string& input, const std::string& output);
// From that JSON form; its images are copies in `images`, the only folder the writer is let look in.
std::vector<std::string> DocxArgs(const DocumentPlace& place, const std::string& jsonInput, const std::string& output,
                                  const std::string& images);
// A standalone page with its formulas left as TeX in KaTeX's spans.
std::vector<std::string> HtmlArgs(const DocumentPlace& place, const std::string& input, const std::string& output);

}  // namespace penvara::soft
