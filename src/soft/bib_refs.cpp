/*
 * Turns BibTeX text into BibRef records and writes them as JSON, without a full BibTeX parser.
 * ParseBibReferences finds entries with one pattern and hands each body to ReadFields, which finds
 * the fields with another; both go through ForEachMatch, and text that matches neither pattern is
 * passed over without an error. ReadBibFilesJson chains reading, parsing and BibRefsJson over
 * several files, while OwnBibliographyOf tells which files a document names. The patterns are
 * compiled once, on first use.
 */
#include "soft/bib_refs.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/files.hpp"
#include "soft/document_bibliography.hpp"

namespace penvara::soft {
namespace {

// An entry ends at the first closing brace that starts a line, so braces further along a line stay
// in the body.
const RE2& EntryPattern() {
    static const RE2 re(R"(@(\w+)\s*\{\s*([^,]+)\s*,([\s\S]*?)\n\}\s*)");
    return re;
}

// The lazy value runs to the first closing brace with nothing but an optional comma and blanks
// before a line end. Inner braces therefore survive: title = {The {TeX} Book}, gives "The {TeX}
// Book".
const RE2& FieldPattern() {
    static const RE2 re(R"((?m)^\s*([a-zA-Z]+)\s*=\s*\{([\s\S]*?)\}\s*,?\s*$)");
    return re;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Null sends the field to ref.fields. That includes fields called "id" or "type", so they cannot
// overwrite the entry's own key and type.
std::string* Member(BibRef& ref, const std::string& name) {
    if (name == "title") return &ref.title;
    if (name == "author") return &ref.author;
    if (name == "year") return &ref.year;
    if (name == "journal") return &ref.journal;
    return nullptr;
}

// Calls `each` with the groups of every non-overlapping match, left to right. Matching continues inside
// the same text, so ^ and $ see the real line starts.
template <int Groups, class F>
void ForEachMatch(const RE2& re, re2::StringPiece text, F each) {
    // g[0] is the whole match and the groups follow. The pieces point into text, so a callback
    // must copy what it keeps.
    re2::StringPiece g[Groups + 1];
    size_t pos = 0;
    while (pos <= text.size() && re.Match(text, pos, text.size(), RE2::UNANCHORED, g, Groups + 1)) {
        each(g);
        size_t end = static_cast<size_t>(g[0].data() + g[0].size() - text.data());
        // An empty match at pos would be found again forever, so the search then moves on by one
        // byte. Past the end of the text the loop stops.
        pos = end > pos || !g[0].empty() ? end : pos + 1;
    }
}

std::string Text(re2::StringPiece p) { return std::string(p.data(), p.size()); }

void ReadFields(re2::StringPiece body, BibRef& ref) {
    ForEachMatch<2>(FieldPattern(), body, [&](const re2::StringPiece* g) {
        const auto& name = g[1];
        const auto& value = g[2];
        std::string key;
        for (char c : name)
            if (!IsBlank(c)) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string text = Trim(std::string_view(value.data(), value.size()));
        if (auto* member = Member(ref, key)) {
            *member = std::move(text);
            return;
        }
        // A repeated field keeps its first position but takes the last value: note = {a} and, on a
        // later line, note = {b} leave one note, "b".
        auto same = std::find_if(ref.fields.begin(), ref.fields.end(), [&](const auto& f) { return f.first == key; });
        if (same != ref.fields.end()) same->second = std::move(text);
        else ref.fields.emplace_back(std::move(key), std::move(text));
    });
}

void AppendString(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace

std::vector<BibRef> ParseBibReferences(const std::string& text) {
    std::vector<BibRef> refs;
    ForEachMatch<3>(EntryPattern(), text, [&](const re2::StringPiece* g) {
        BibRef ref;
        // The key group takes everything up to the comma, trailing blanks included, hence the
        // trim.
        ref.id = Trim(std::string_view(g[2].data(), g[2].size()));
        ref.type = Text(g[1]);
        // The body is matched as a text of its own, so ^ and $ also hold at its two ends. This
        // finds a field on the key's line and a last field without a comma.
        ReadFields(g[3], ref);
        refs.push_back(std::move(ref));
    });
    return refs;
}

std::string BibRefsJson(const std::vector<BibRef>& refs) {
    std::string out = "[";
    for (const auto& r : refs) {
        if (out.size() > 1) out += ',';
        const std::pair<const char*, const std::string*> pairs[] = {{"id", &r.id},       {"type", &r.type},
                                                                    {"title", &r.title}, {"author", &r.author},
                                                                    {"year", &r.year},   {"journal", &r.journal}};
        out += '{';
        for (const auto& [k, v] : pairs) {
            if (out.back() != '{') out += ',';
            out += '"';
            out += k;
            out += "\":";
            AppendString(out, *v);
        }
        out += ",\"fields\":{";
        for (const auto& [name, value] : r.fields) {
            // A brace at the end means no field is written yet. A value ending in a brace cannot
            // mislead this test, because AppendString closes with a quote.
            if (out.back() != '{') out += ',';
            AppendString(out, name);
            out += ':';
            AppendString(out, value);
        }
        out += "}}";
    }
    return out + "]";
}

std::vector<std::string> OwnBibliographyOf(const std::string& documentPath) {
    if (documentPath.empty()) return {};
    // Only its front matter matters; a document beyond any real size is not read for it.
    auto text = platform::ReadWholeFile(documentPath, kMaxBibliographyBytes);
    if (!text.Ok()) return {};
    return DocumentBibliographyPaths(text.value, documentPath);
}

Result<std::string> ReadBibFilesJson(const std::vector<std::string>& paths) {
    std::vector<BibRef> refs;
    for (const auto& path : paths) {
        auto text = platform::ReadWholeFile(path, kMaxBibliographyBytes);
        if (!text.Ok()) return Result<std::string>::Failure("read " + path + " failed: " + text.error.text);
        // Entries are not merged by id: one present in two files appears twice, in the order of
        // paths.
        for (auto& ref : ParseBibReferences(text.value)) refs.push_back(std::move(ref));
    }
    return BibRefsJson(refs);
}

}  // namespace penvara::soft
