#include "filemanager/text_query.hpp"

#include <algorithm>
#include <cstring>

#include <re2/re2.h>

#include "common/utf8.hpp"

namespace penvara {
namespace {

RE2::Options MatchOptions(const TextQueryOptions& o) {
    RE2::Options opts;
    opts.set_log_errors(false);
    opts.set_case_sensitive(o.caseSensitive);
    opts.set_literal(!o.regex);
    return opts;
}

// Letters and digits of the scripts written with spaces between words; CJK text has no such edges, so
// a CJK character never counts as part of a word.
bool IsWordChar(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x52F);
}

size_t CharLength(std::string_view text, size_t i) {
    char32_t cp;
    return std::max<size_t>(1, DecodeUtf8(text, i, cp));
}

bool WordCharAt(std::string_view text, size_t i) {
    char32_t cp;
    return i < text.size() && DecodeUtf8(text, i, cp) > 0 && IsWordChar(cp);
}

bool WordCharBefore(std::string_view text, size_t i) {
    if (i == 0) return false;
    size_t start = i - 1;
    while (start > 0 && i - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return WordCharAt(text, start);
}

// A hit is a whole word when no word character continues it on either side.
bool IsWholeWord(std::string_view text, size_t from, size_t to) {
    bool startOk = !WordCharAt(text, from) || !WordCharBefore(text, from);
    bool endOk = !WordCharBefore(text, to) || !WordCharAt(text, to);
    return startOk && endOk;
}

// The text with every line ending as a lone LF, so that $ matches at the end of each line. Columns and
// line numbers do not change: only line endings shrink.
std::string WithLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') out += text[i];
        else if (i + 1 == text.size() || text[i + 1] != '\n') out += '\n';
    }
    return out;
}

// Moves back to the first byte of the character holding text[i].
size_t CharStart(std::string_view text, size_t i) {
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return i;
}

// Where the search stands in the text: the line holding the last match, found by counting line feeds
// only between matches rather than splitting every line.
struct LineCursor {
    std::string_view text;
    std::size_t& scanned;
    std::int64_t number = 1;
    size_t start = 0;                     // first byte of the line
    size_t end = std::string_view::npos;  // the end of its text, once looked up
    size_t counted = 0;                   // line feeds before this were counted

    void MoveTo(size_t at) {
        scanned += at - counted;
        auto first = text.begin() + counted, last = text.begin() + at;
        if (auto n = std::count(first, last, '\n')) {
            number += n;
            start = text.rfind('\n', at - 1) + 1;
            end = std::string_view::npos;
        }
        counted = at;
    }
    // The end of the line's text, before its LF. Looked up once per line: a long line may hold a
    // match at every character.
    size_t End() {
        if (end == std::string_view::npos) {
            end = std::min(text.find('\n', counted), text.size());
            scanned += end - counted;
        }
        return end;
    }
};

TextHit MakeHit(std::string_view text, const LineCursor& line, size_t lineEnd, size_t from, size_t to) {
    size_t shownFrom = line.start, shownTo = lineEnd;
    if (lineEnd - line.start > kShownLineBytes) {
        shownFrom = CharStart(text, std::max(line.start, from >= kShownLineBytes / 5 ? from - kShownLineBytes / 5 : 0));
        shownTo = std::max(to, std::min(lineEnd, shownFrom + kShownLineBytes));
        if (shownTo < lineEnd) shownTo = CharStart(text, shownTo);
    }
    auto units = [&](size_t a, size_t b) { return static_cast<std::int64_t>(Utf16Length(text.substr(a, b - a))); };
    TextHit hit;
    hit.line = line.number;
    hit.column = units(line.start, from);
    hit.length = units(from, to);
    hit.text = std::string(text.substr(shownFrom, shownTo - shownFrom));
    hit.textColumn = units(line.start, shownFrom);
    return hit;
}

}  // namespace

Result<TextQuery> TextQuery::Compile(const std::string& query, const TextQueryOptions& options) {
    RE2::Options opts = MatchOptions(options);
    // Checked as typed so the reason quotes the user's own text.
    RE2 asTyped(query, opts);
    if (!asTyped.ok()) return Result<TextQuery>::Failure("invalid regular expression: " + asTyped.error());
    TextQuery q;
    // Multi-line mode: ^ and $ stand for the start and end of each line.
    q.re_ =
        options.regex ? std::make_shared<const RE2>("(?m)" + query, opts) : std::make_shared<const RE2>(query, opts);
    q.wholeWord_ = options.wholeWord;
    return q;
}

bool TextQuery::FindHits(std::string_view text, size_t room, std::vector<TextHit>& out, TextScan& scan) const {
    if (!re_ || room == 0) return true;
    if (text.find('\r') != std::string_view::npos) return FindHits(WithLineFeeds(text), room, out, scan);
    LineCursor line{text, scan.scanned};
    std::int64_t hitLine = 0;
    size_t onLine = 0, found = 0, pos = 0;
    re2::StringPiece all(text.data(), text.size()), m;
    while (found < room && pos <= text.size()) {
        if (scan.cancelled && scan.cancelled()) return false;
        if (!re_->Match(all, pos, all.size(), RE2::UNANCHORED, &m, 1)) {
            scan.scanned += text.size() - pos;
            break;
        }
        size_t from = m.data() - text.data(), end = from + m.size();
        scan.scanned += end - pos;
        if (from == text.size()) break;  // only an empty match can start there
        line.MoveTo(from);
        size_t lineEnd = line.End();
        size_t to = std::min(end, lineEnd);
        // A match that makes no hit is passed over whole: searching again from inside it would go over
        // the rest of it once for each of its characters.
        if (to <= from || (wholeWord_ && !IsWholeWord(text, from, to))) {
            pos = std::max(end, from + CharLength(text, from));
            continue;
        }
        if (line.number != hitLine) hitLine = line.number, onLine = 0;
        out.push_back(MakeHit(text, line, lineEnd, from, to));
        ++found;
        // The search goes on after the match; past a line's last shown hit, at the next line.
        pos = ++onLine == kHitsPerLine ? std::max(end, lineEnd) : end;
    }
    return true;
}

}  // namespace penvara
