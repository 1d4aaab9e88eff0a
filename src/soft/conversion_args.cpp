/*
 * Builds the argument lists for pandoc, one element per argument. Word export takes two runs,
 * ReadArgs to JSON and DocxArgs from it; HTML export takes one. Both writers share Filters, so
 * citations and cross-references are resolved alike.
 */
#include "soft/conversion_args.hpp"

#include "platform/paths.hpp"

namespace penvara::soft {
namespace {

void Append(std::vector<std::string>& args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
}

// The filter, and citations from the document's bibliography, else the per-user one.
void Filters(std::vector<std::string>& args, const DocumentPlace& place) {
    // Pandoc applies filters in the order given, and pandoc-crossref has to run before citeproc,
    // which would otherwise take its @fig: style references for citations.
    Append(args, {"-F", "pandoc-crossref", "--citeproc"});
    if (place.bibliography.empty()) args.emplace_back("--bibliography=ref.bib");
    for (const auto& file : place.bibliography) args.push_back("--bibliography=" + file);
    Append(args,
           {"--csl=china-national-standard-gb-t-7714-2015-numeric.csl", "-M", "reference-section-title=References"});
}

// A document with a folder has its images looked for there before anywhere else.
void Inputs(std::vector<std::string>& args, const DocumentPlace& place, const std::string& input,
            const std::string& output) {
    Append(args, {"-M", "link-citations=true"});
    // Setting this option replaces pandoc's default search in the working folder, so "." is added
    // back: /a/b/doc.md gives /a/b:.
    if (!place.path.empty()) args.push_back("--resource-path=" + platform::DirName(place.path) + ":.");
    Append(args, {"default.yaml", input, "-o", output});
}

}  // namespace

std::vector<std::string> ReadArgs(const std::string& input, const std::string& output) {
    // No filters here: citations stay unresolved in the JSON until DocxArgs runs them.
    return {"default.yaml", input, "-t", "json", "-o", output};
}

std::vector<std::string> DocxArgs(const DocumentPlace& place, const std::string& jsonInput, const std::string& output,
                                  const std::string& images) {
    std::vector<std::string> args;
    Filters(args, place);
    // default.yaml is not passed again, since ReadArgs already put its metadata into the JSON.
    Append(args, {"--reference-doc=ref.docx", "-M", "link-citations=true", "--resource-path=" + images, "-f", "json",
                  jsonInput, "-o", output});
    return args;
}

std::vector<std::string> HtmlArgs(const DocumentPlace& place, const std::string& input, const std::string& output) {
    std::vector<std::string> args = {"-s", "--katex"};
    Filters(args, place);
    Inputs(args, place, input, output);
    return args;
}

}  // namespace penvara::soft
