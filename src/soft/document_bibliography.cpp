#include "soft/document_bibliography.hpp"

#include "platform/paths.hpp"

namespace penvara::soft {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The lines of the front matter between its opening and closing fences; none when the text has none.
std::vector<std::string_view> FrontMatterLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    bool opened = false;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!opened) {
            if (Trim(line) != "---") return {};
            opened = true;
            continue;
        }
        // A YAML block ends at "---" or "..."; the fence must stand at the line start.
        if (line.substr(0, 3) == "---" || line.substr(0, 3) == "...") {
            if (Trim(line.substr(3)).empty()) return lines;
        }
        lines.push_back(line);
    }
    return {};  // never closed: a thematic break, not metadata
}

// A scalar as YAML writes it: quoted in ' (with '' for a quote) or " (with backslash escapes), or plain
// up to a comment.
std::string Scalar(std::string_view raw) {
    raw = Trim(raw);
    if (raw.size() >= 2 && raw.front() == '\'') {
        std::string out;
        for (size_t i = 1; i < raw.size(); ++i) {
            if (raw[i] != '\'') out += raw[i];
            else if (i + 1 < raw.size() && raw[i + 1] == '\'') out += raw[++i];
            else break;
        }
        return out;
    }
    if (raw.size() >= 2 && raw.front() == '"') {
        std::string out;
        for (size_t i = 1; i < raw.size() && raw[i] != '"'; ++i)
            out += raw[i] == '\\' && i + 1 < raw.size() ? raw[++i] : raw[i];
        return out;
    }
    size_t comment = raw.find(" #");
    return std::string(Trim(raw.substr(0, comment)));
}

// "[a.bib, 'b, c.bib']": commas inside quotes belong to the item.
std::vector<std::string> FlowList(std::string_view raw) {
    raw = Trim(raw);
    size_t close = raw.rfind(']');
    std::string_view inner = raw.substr(1, close == std::string_view::npos ? raw.size() - 1 : close - 1);
    std::vector<std::string> items;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i <= inner.size(); ++i) {
        char c = i < inner.size() ? inner[i] : ',';
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',') {
            if (auto item = Scalar(inner.substr(start, i - start)); !item.empty()) items.push_back(item);
            start = i + 1;
        }
    }
    return items;
}

}  // namespace

std::vector<std::string> FrontMatterBibliography(std::string_view markdown) {
    const auto lines = FrontMatterLines(markdown);
    constexpr std::string_view kKey = "bibliography:";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].substr(0, kKey.size()) != kKey) continue;
        std::string_view value = Trim(lines[i].substr(kKey.size()));
        if (value.starts_with('[')) return FlowList(value);
        if (!value.empty() && !value.starts_with('#')) {
            // An empty quoted name ('' or "") names no file, as an empty list item does.
            if (auto path = Scalar(value); !path.empty()) return {path};
            return {};
        }
        // A block list: the indented "- item" lines that follow.
        std::vector<std::string> items;
        for (size_t j = i + 1; j < lines.size(); ++j) {
            std::string_view item = Trim(lines[j]);
            if (item.empty()) continue;
            if (!item.starts_with("- ")) break;
            if (auto path = Scalar(item.substr(2)); !path.empty()) items.push_back(path);
        }
        return items;
    }
    return {};
}

std::vector<std::string> DocumentBibliographyPaths(std::string_view markdown, const std::string& documentPath) {
    if (documentPath.empty()) return {};
    const std::string folder = platform::DirName(documentPath);
    std::vector<std::string> paths;
    for (auto& entry : FrontMatterBibliography(markdown))
        paths.push_back(entry.front() == platform::kPathSeparator ? entry : platform::JoinPath(folder, entry));
    return paths;
}

}  // namespace penvara::soft
