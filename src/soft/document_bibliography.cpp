#include "soft/document_bibliography.hpp"

#include "platform/paths.hpp"

namespace penvara::soft {
namespace {

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// A YAML scalar as written: quotes taken off, a trailing comment dropped.
std::string Scalar(std::string_view s) {
    s = Trim(s);
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) return std::string(s.substr(1, s.size() - 2));
    if (auto hash = s.find(" #"); hash != std::string_view::npos) s = Trim(s.substr(0, hash));
    return std::string(s);
}

// "[a.bib, 'b.bib']" or a single name.
std::vector<std::string> InlineValue(std::string_view value) {
    value = Trim(value);
    if (value.empty()) return {};
    if (value.front() != '[' || value.back() != ']') return {Scalar(value)};
    std::vector<std::string> names;
    value = value.substr(1, value.size() - 2);
    for (size_t start = 0; start <= value.size();) {
        size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        if (auto name = Scalar(value.substr(start, comma - start)); !name.empty()) names.push_back(name);
        start = comma + 1;
    }
    return names;
}

// The lines of the front matter: between a first line "---" and the next "---" or "...".
std::vector<std::string_view> FrontMatter(std::string_view text) {
    std::vector<std::string_view> lines;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    bool opened = false;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        const std::string_view bare = Trim(line);
        if (!opened) {
            if (bare != "---") return {};
            opened = true;
        } else if (bare == "---" || bare == "...") {
            return lines;
        } else {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return {};  // never closed: not front matter
}

std::vector<std::string> NamedFiles(const std::vector<std::string_view>& lines) {
    constexpr std::string_view kKey = "bibliography:";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].substr(0, kKey.size()) != kKey) continue;
        auto names = InlineValue(lines[i].substr(kKey.size()));
        if (!names.empty()) return names;
        // A block list: the indented "- name" lines that follow.
        for (size_t j = i + 1; j < lines.size(); ++j) {
            const std::string_view item = Trim(lines[j]);
            if (item.empty()) continue;
            if (item.front() != '-') break;
            if (auto name = Scalar(item.substr(1)); !name.empty()) names.push_back(name);
        }
        return names;
    }
    return {};
}

}  // namespace

std::vector<std::string> DocumentBibliography(std::string_view markdown, const std::string& documentPath) {
    std::vector<std::string> paths;
    for (const auto& name : NamedFiles(FrontMatter(markdown))) {
        if (name.front() == '/') paths.push_back(name);
        else if (!documentPath.empty()) paths.push_back(platform::JoinPath(platform::DirName(documentPath), name));
    }
    return paths;
}

}  // namespace penvara::soft
