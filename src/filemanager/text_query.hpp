#pragma once
// A search query made ready to run over a file's text: a literal or an RE2 expression, with or without
// case, optionally whole words only. It reports hits by line with positions in UTF-16 code units, the
// unit the page's editor counts in.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace re2 {
class RE2;
}

namespace penvara {

struct TextQueryOptions {
    bool caseSensitive = false;
    bool wholeWord = false;
    bool regex = false;
};

struct TextHit {
    std::int64_t line = 0;        // counted from 1
    std::int64_t column = 0;      // where the hit starts in its line
    std::int64_t length = 0;      // cut at the end of the line
    std::string text;             // the line, or the part of a long line around the hit
    std::int64_t textColumn = 0;  // where `text` starts in the line
};

// A line of text shown with a hit is cut to about this many bytes around the hit.
inline constexpr std::size_t kShownLineBytes = 400;
// Later hits on a line that already has this many are passed over.
inline constexpr std::size_t kHitsPerLine = 5;

// One text's search as it goes.
struct TextScan {
    std::function<bool()> cancelled;  // asked before each match attempt; true ends the search there
    std::size_t scanned = 0;          // bytes that matching and line counting went over: the search's work
};

class TextQuery {
public:
    TextQuery() = default;
    // Fails with "invalid regular expression: REASON" when an expression does not parse.
    static Result<TextQuery> Compile(const std::string& query, const TextQueryOptions& options);

    // Appends the hits of a whole file's text, at most `room` of them. Lines end at LF, CR LF or CR,
    // as the editor splits them; a hit never runs past the end of its line. Each match attempt starts
    // past the previous match, so the work grows in step with the text. False when cancelled.
    bool FindHits(std::string_view text, std::size_t room, std::vector<TextHit>& out, TextScan& scan) const;

private:
    std::shared_ptr<const re2::RE2> re_;
    bool wholeWord_ = false;
};

}  // namespace penvara
